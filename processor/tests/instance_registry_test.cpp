/*
 * Tests the process-wide instance registry: slot allocation, ever-increasing instance numbers,
 * default and preferred names, palette colours, the slot cap, and the audio ring that instances
 * publish into and peers read from. Registration holds a slot for the length of a scope and
 * releases it at the end. publishRamp writes frames whose values give their position, and readPeer
 * reads into buffers pre-filled with a sentinel, so a test can tell which frames a read returned
 * and whether a refused read wrote anything. The single-threaded tests pin exact read windows and
 * the ring wrap. The threaded tests check that concurrent publishing, renaming and churn never
 * give torn, misplaced or foreign audio.
 */
#include "InstanceRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The registry is one per process, so every test leaves it as it found it
// (through Registration) and relies only on the numbers it observes.

namespace
{
InstanceRegistry& registry()
{
    return InstanceRegistry::instance();
}

// Expected palette, in the order paletteColour is checked against below.
constexpr uint32_t palette[12] = {
    0xFFFF9A3C, 0xFF4FD1C5, 0xFFD247BF, 0xFF7C9BFF, 0xFF5AD36B, 0xFFF2D24F,
    0xFFFF5C5C, 0xFFC9A54A, 0xFF9BE7FF, 0xFFB98CFF, 0xFF8CE99A, 0xFFFFB3C1,
};

// Numbers start at 1, so the palette index is (number - 1) % 12; number 13 gives index 0, the same
// colour as number 1.
uint32_t expectedColour (int number)
{
    return palette[(number - 1) % 12];
}

// Stand-ins for engine handles: the registry only hands them back.
Engine* fakeEngine (int i)
{
    // Distinct addresses that are only compared for identity and never dereferenced; i must stay
    // below 8.
    static char tokens[8];
    return reinterpret_cast<Engine*> (&tokens[i]);
}

/// One registered instance; leaves the registry at the end of its scope.
class Registration
{
public:
    // registerInstance gives a slot index, or a negative value when refused; registered records
    // whether a release is still owed.
    explicit Registration (const std::string& preferredName = {}, Engine* engine = nullptr)
        : slot (registry().registerInstance (engine, preferredName)), registered (slot >= 0)
    {
    }
    ~Registration() { leave(); }
    Registration (const Registration&) = delete;
    Registration& operator= (const Registration&) = delete;

    // Clearing registered makes a second leave, or the destructor after an explicit leave, do
    // nothing.
    void leave()
    {
        if (registered)
            registry().release (slot);
        registered = false;
    }

    int number() const
    {
        // numberOf takes the held Lock as proof that the caller is inside the registry's lock.
        InstanceRegistry::Lock lock (registry());
        return registry().numberOf (lock, slot);
    }

    std::string name() const { return registry().nameOf (slot); }

    InstanceRegistry::PeerInfo info() const
    {
        InstanceRegistry::Lock lock (registry());
        // Passing -1 as the caller's slot excludes no real slot, so the full table is searched for
        // this registration's own entry.
        for (const auto& p : registry().listPeers (lock, -1))
            if (p.slot == slot)
                return p;
        // A refused registration (slot -1) is never listed and gets a default PeerInfo.
        return {};
    }

    void rename (const std::string& name) const { registry().rename (slot, name); }

    // -1 when the registry refused the instance.
    const int slot;

private:
    bool registered;
};

// Frame i of a test signal is i on the left and -i on the right.
void publishRamp (int slot, int64_t firstValue, int64_t n, int64_t stamp)
{
    // For example, firstValue 100 and n 3 give left 100, 101, 102 and right -100, -101, -102; a
    // stamp of -1 marks the owner as not playing.
    std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
    for (int64_t i = 0; i < n; ++i)
    {
        left[static_cast<size_t> (i)] = static_cast<float> (firstValue + i);
        right[static_cast<size_t> (i)] = -static_cast<float> (firstValue + i);
    }
    registry().publish (slot, left.data(), right.data(), n, stamp);
}

struct Read
{
    bool ok = false;
    std::vector<float> left, right;
};

constexpr float untouched = 12345.5f;

Read readPeer (int slot, int number, int64_t n, int64_t stamp)
{
    // The buffers hold at least one element, so reads with n of 0 or -1 still leave element 0 to
    // compare with the sentinel.
    const size_t size = static_cast<size_t> (std::max<int64_t> (n, 1));
    Read r { false, std::vector<float> (size, untouched), std::vector<float> (size, untouched) };
    r.ok = registry().readPeer (slot, number, r.left.data(), r.right.data(), n, stamp);
    return r;
}

// The ramp frames first, first + 1, ... as read back.
void expectRamp (const Read& r, int64_t first, const std::string& what)
{
    // The ASSERT returns only from this helper; the calling test carries on.
    ASSERT_TRUE (r.ok) << what;
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        const auto expected = static_cast<float> (first + static_cast<int64_t> (i));
        // Only the first mismatching frame is reported, to keep a broken read from flooding the
        // output.
        if (r.left[i] != expected || r.right[i] != -expected)
        {
            ADD_FAILURE() << what << ": frame " << i << " is " << r.left[i] << "/" << r.right[i] << ", expected "
                          << expected;
            return;
        }
    }
}
} // namespace

TEST (InstanceRegistry, NewInstancesGetNumbersDefaultNamesAndColours)
{
    std::array<Engine*, 3> engines { fakeEngine (0), fakeEngine (1), fakeEngine (2) };
    auto a = std::make_unique<Registration> ("", engines[0]);
    Registration b ("", engines[1]);
    // A blank preferred name trims to empty and so gets the default name.
    Registration c ("   ", engines[2]);
    ASSERT_GE (a->slot, 0);
    ASSERT_GE (b.slot, 0);
    ASSERT_GE (c.slot, 0);

    // Numbers are global to the process, so later checks are relative to the first one seen here.
    const int first = a->number();
    EXPECT_EQ (b.number(), first + 1);
    EXPECT_EQ (c.number(), first + 2);
    for (const Registration* r : { a.get(), &b, &c })
    {
        const auto info = r->info();
        EXPECT_EQ (info.name, "Velorin " + std::to_string (r->number()));
        EXPECT_EQ (info.colour, expectedColour (r->number()));
    }

    // The lowest free slot is reused, under a new number and the next colour.
    const int freedSlot = a->slot;
    a.reset();
    // A freed slot reads back with an empty name.
    EXPECT_EQ (registry().nameOf (freedSlot), "");
    Registration d ("", fakeEngine (3));
    EXPECT_EQ (d.slot, freedSlot);
    // Numbers are never reused: d takes a's old slot but gets first + 3.
    EXPECT_EQ (d.number(), first + 3);
    EXPECT_EQ (d.name(), "Velorin " + std::to_string (first + 3));
    EXPECT_EQ (d.info().colour, expectedColour (first + 3));

    // Peers come in order of number, not of slot, and never include the caller.
    {
        InstanceRegistry::Lock lock (registry());
        // Excluding b leaves c (first + 2) and d (first + 3); d comes second even though its slot
        // is lower.
        const auto peers = registry().listPeers (lock, b.slot);
        ASSERT_EQ (peers.size(), 2u);
        EXPECT_EQ (peers[0].slot, c.slot);
        EXPECT_EQ (peers[0].engine, engines[2]);
        EXPECT_EQ (peers[1].slot, d.slot);
        EXPECT_EQ (peers[1].engine, fakeEngine (3));
        EXPECT_EQ (peers[1].number, first + 3);
    }

    // A default name that is taken gets a suffix like any other.
    b.rename ("Velorin " + std::to_string (first + 4));
    Registration e;
    EXPECT_EQ (e.number(), first + 4);
    EXPECT_EQ (e.name(), "Velorin " + std::to_string (first + 4) + " 2");

    // Slots outside 0 .. maxSlots - 1 also read back as empty names.
    EXPECT_EQ (registry().nameOf (-1), "");
    EXPECT_EQ (registry().nameOf (InstanceRegistry::maxSlots), "");
}

TEST (InstanceRegistry, ColoursCycleThroughTwelveByNumber)
{
    // Numbers 13 and 25 wrap back to the first colour, and 14 to the second.
    const struct { int number; uint32_t colour; } cases[] = {
        { 1, 0xFFFF9A3C }, { 2, 0xFF4FD1C5 }, { 3, 0xFFD247BF }, { 4, 0xFF7C9BFF },
        { 12, 0xFFFFB3C1 }, { 13, 0xFFFF9A3C }, { 14, 0xFF4FD1C5 }, { 25, 0xFFFF9A3C },
    };
    for (const auto& c : cases)
        EXPECT_EQ (InstanceRegistry::paletteColour (c.number), c.colour) << "number " << c.number;

    // Register until a number past twelve that starts the cycle again.
    for (int tries = 0; tries < 24; ++tries)
    {
        // Each pass registers and releases, taking the next number. Any 24 consecutive numbers
        // include two of the form 12k + 1, at least one above 12, so the loop should return before
        // FAIL.
        Registration r;
        ASSERT_GE (r.slot, 0);
        if (r.number() > 12 && r.number() % 12 == 1)
        {
            EXPECT_EQ (r.info().colour, 0xFFFF9A3Cu) << "number " << r.number();
            return;
        }
    }
    FAIL() << "no number of the form 12k + 1 above 12 came up";
}

TEST (InstanceRegistry, PreferredNamesAreTrimmedAndMadeUnique)
{
    // The cases build on each other: each name stays taken while the later ones register.
    const struct { const char* preferred; const char* expected; } cases[] = {
        { "  Kick  ", "Kick" },
        { "Kick", "Kick 2" },
        { "\tKick\r\n", "Kick 3" },
        { "\xC2\xA0Kick\xE3\x80\x80", "Kick 4" },     // no-break and ideographic spaces
        { "Kick 2", "Kick 2 2" },                     // suffixes go on the name asked for
        { "kick", "kick" },                           // letter case counts
        { " Sub  Bass ", "Sub  Bass" },               // inner blanks stay
        { "Voil\xC3\xA0 ", "Voil\xC3\xA0" },          // a trailing 0xA0 byte inside a letter stays
    };
    // Holding every registration keeps its name taken for the cases that follow.
    std::vector<std::unique_ptr<Registration>> held;
    for (const auto& c : cases)
    {
        held.push_back (std::make_unique<Registration> (c.preferred));
        EXPECT_EQ (held.back()->name(), c.expected) << "preferred \"" << c.preferred << "\"";
    }
}

TEST (InstanceRegistry, RenamesFollowTheUniqueNameRule)
{
    // Four default-constructed registrations, each with its own slot and default name.
    std::array<Registration, 4> r;
    for (const auto& x : r)
        ASSERT_GE (x.slot, 0);

    // Steps run in order on the same four instances, so each expected name depends on what the
    // earlier steps left taken.
    const struct { int who; const char* newName; const char* expected; bool advances; } steps[] = {
        { 0, "Bass", "Bass", true },
        { 1, "Bass", "Bass 2", true },
        { 2, " Bass\t", "Bass 3", true },
        { 3, "bass", "bass", true },
        { 0, "Bass", "Bass", false },       // the current name
        { 0, "  Bass \n", "Bass", false },  // the current name with blanks around it
        { 1, "", "Bass 2", false },
        { 1, " \t\r\n ", "Bass 2", false },
        { 0, "Bass 2", "Bass 2 2", true },
        { 2, "Bass", "Bass", true },        // freed by the rename before
        { 1, "Bass", "Bass 2", true },      // its own name does not count as taken
    };
    for (const auto& s : steps)
    {
        // The generation counts renames that take effect: it must move by exactly one, or not at
        // all for a no-op.
        const int before = registry().generation();
        r[static_cast<size_t> (s.who)].rename (s.newName);
        EXPECT_EQ (r[static_cast<size_t> (s.who)].name(), s.expected) << "rename to \"" << s.newName << "\"";
        EXPECT_EQ (registry().generation() - before, s.advances ? 1 : 0) << "rename to \"" << s.newName << "\"";
    }

    InstanceRegistry::Lock lock (registry());
    // Lookup is exact and case-sensitive: "Bass" and "bass" belong to different slots.
    EXPECT_EQ (registry().slotNamed (lock, "Bass"), r[2].slot);
    EXPECT_EQ (registry().slotNamed (lock, "bass"), r[3].slot);
    // "Bass 3" was given up when r[2] took "Bass".
    EXPECT_EQ (registry().slotNamed (lock, "Bass 3"), -1);
    EXPECT_EQ (registry().slotNamed (lock, ""), -1); // free slots have empty names
}

TEST (InstanceRegistry, TwentyFifthInstanceIsRefusedWithoutUsingANumber)
{
    std::vector<std::unique_ptr<Registration>> all;
    std::set<int> slots;
    // Fill every slot; the set checks that no slot was handed out twice.
    for (int i = 0; i < InstanceRegistry::maxSlots; ++i)
    {
        all.push_back (std::make_unique<Registration>());
        ASSERT_GE (all.back()->slot, 0) << "registration " << i;
        slots.insert (all.back()->slot);
    }
    EXPECT_EQ (slots.size(), static_cast<size_t> (InstanceRegistry::maxSlots));
    const int lastNumber = all.back()->number();

    const int generation = registry().generation();
    {
        Registration refused ("Extra");
        // The refused registration has slot -1; nameOf(-1) is empty, and the rename on -1 must not
        // move the generation.
        EXPECT_EQ (refused.slot, -1);
        EXPECT_EQ (refused.name(), "");
        refused.rename ("Still nothing");
    }
    EXPECT_EQ (registry().generation(), generation);

    // Freeing one slot lets the next registration take it, and the number lastNumber + 1 shows the
    // refused attempt used none.
    const int freed = all[5]->slot;
    all[5].reset();
    Registration next;
    EXPECT_EQ (next.slot, freed);
    EXPECT_EQ (next.number(), lastNumber + 1);
}

TEST (InstanceRegistry, ReadsRefuseWhatThePeerCannotServe)
{
    Registration peer;
    Registration gone;
    ASSERT_GE (peer.slot, 0);
    ASSERT_GE (gone.slot, 0);
    const int number = peer.number();
    const int goneNumber = gone.number();
    // peer has 100 frames. gone publishes 1024 frames before leaving, so its refusal comes from
    // leaving, not from missing audio.
    publishRamp (peer.slot, 0, 100, -1);
    publishRamp (gone.slot, 0, 1024, -1);
    gone.leave();

    const struct { const char* what; int slot; int number; int64_t n; } cases[] = {
        { "fewer frames published than asked for", peer.slot, number, 512 },
        { "no frames", peer.slot, number, 0 },
        { "negative count", peer.slot, number, -1 },
        { "more than 32768 frames", peer.slot, number, 32769 },
        { "another number", peer.slot, number + 1, 64 },
        { "slot below range", -1, number, 64 },
        { "slot above range", InstanceRegistry::maxSlots, number, 64 },
        { "peer has left", gone.slot, goneNumber, 64 },
    };
    for (const auto& c : cases)
    {
        const Read r = readPeer (c.slot, c.number, c.n, -1);
        EXPECT_FALSE (r.ok) << c.what;
        // A refused read must leave the destination untouched, so the sentinel must survive.
        EXPECT_EQ (r.left[0], untouched) << c.what;
        EXPECT_EQ (r.right[0], untouched) << c.what;
    }

    // 100 + 412 = 512 frames now exist, so the read returns the whole ramp 0..511.
    publishRamp (peer.slot, 100, 412, -1);
    expectRamp (readPeer (peer.slot, number, 512, -1), 0, "512 frames once 512 are published");
}

TEST (InstanceRegistry, ReadWindowFollowsTheTimelines)
{
    constexpr int64_t none = -1;
    constexpr int64_t peerStamp = 1'000'000;
    // end is one past the last frame returned. A positive ahead means the peer's timeline is ahead
    // of the caller's, so the read ends ahead frames before the newest. Otherwise the read falls
    // back to the newest frames: when either side is unstamped, the peer is behind, ahead + n
    // exceeds what was published (600 + 512 = 1112), ahead reaches 32768, or ahead + n passes
    // 49152.
    const struct { const char* what; int64_t published; int64_t peerStamp; int64_t ahead; int64_t n; int64_t end; } cases[] = {
        { "peer 512 ahead", 10000, peerStamp, 512, 512, 10000 - 512 },
        { "same position", 10000, peerStamp, 0, 512, 10000 },
        { "peer behind", 10000, peerStamp, -512, 512, 10000 },
        { "caller not playing", 10000, peerStamp, none, 512, 10000 },
        { "peer not playing", 10000, none, 512, 512, 10000 },
        { "ahead and n just fit", 1112, peerStamp, 600, 512, 512 },
        { "ahead and n exceed what was published", 1111, peerStamp, 600, 512, 1111 },
        { "peer 32767 ahead", 60000, peerStamp, 32767, 512, 60000 - 32767 },
        { "peer 32768 ahead", 60000, peerStamp, 32768, 512, 60000 },
        { "peer 40000 ahead", 60000, peerStamp, 40000, 512, 60000 },
        { "window spans 49152", 60000, peerStamp, 30000, 19152, 60000 - 30000 },
        { "window spans 49153", 60000, peerStamp, 30000, 19153, 60000 },
        { "32768 frames", 60000, none, none, 32768, 60000 },
    };
    for (const auto& c : cases)
    {
        Registration peer;
        ASSERT_GE (peer.slot, 0);
        publishRamp (peer.slot, 0, c.published, c.peerStamp);
        // Worked case: published 10000 and ahead 512 give callerStamp = peerStamp - 512, and
        // frames 8976..9487 are expected.
        const int64_t callerStamp = c.ahead == none ? none : peerStamp - c.ahead;
        expectRamp (readPeer (peer.slot, peer.number(), c.n, callerStamp), c.end - c.n, c.what);
    }
}

TEST (InstanceRegistry, LongBlockKeepsItsFirst65536FramesAndTheRingWraps)
{
    Registration peer;
    ASSERT_GE (peer.slot, 0);
    // Only the first 65536 frames of the oversized block are kept, so the newest frame is 65535
    // and the read returns 65024..65535.
    publishRamp (peer.slot, 0, 70000, -1);
    expectRamp (readPeer (peer.slot, peer.number(), 512, -1), 65536 - 512, "newest after a long block");

    // The next block goes to the start of the ring; a read spans the wrap.
    publishRamp (peer.slot, 70000, 100, -1);
    // 612 frames: the last 512 of the long block, then the 100 new ones from the start of the
    // ring.
    const Read r = readPeer (peer.slot, peer.number(), 612, -1);
    ASSERT_TRUE (r.ok);
    // 65536 - 512 = 65024 is the oldest frame in the window.
    EXPECT_EQ (r.left[0], 65024.0f);
    EXPECT_EQ (r.left[511], 65535.0f);
    EXPECT_EQ (r.left[512], 70000.0f);
    EXPECT_EQ (r.right[611], -70099.0f);
}

TEST (InstanceRegistry, NewcomerInAPeersSlotIsNeverReadAsThatPeer)
{
    auto old = std::make_unique<Registration>();
    ASSERT_GE (old->slot, 0);
    const int slot = old->slot;
    const int oldNumber = old->number();
    publishRamp (slot, 0, 1024, -1);
    // Reads name both slot and number, so the ring's owner is checked, not just the slot.
    ASSERT_TRUE (readPeer (slot, oldNumber, 512, -1).ok);

    old.reset();
    EXPECT_FALSE (readPeer (slot, oldNumber, 512, -1).ok);

    Registration newcomer;
    // The lowest free slot is reused, which here is the one old just released.
    ASSERT_EQ (newcomer.slot, slot);
    // The old audio still sits in the ring but is not the newcomer's.
    EXPECT_FALSE (readPeer (slot, newcomer.number(), 512, -1).ok);

    publishRamp (slot, 5000, 512, -1);
    // The old number stays refused even after the slot holds fresh audio.
    EXPECT_FALSE (readPeer (slot, oldNumber, 512, -1).ok);
    expectRamp (readPeer (slot, newcomer.number(), 512, -1), 5000, "newcomer");
}

// One peer publishes a ramp in blocks with timeline stamps while readers ask for
// windows ahead of, behind and without a timeline. Every read must be a run of
// consecutive frames, ending where the stamps put it.
TEST (InstanceRegistryThreads, ReadsAreWholeAndAlignedWhileThePeerPublishes)
{
    Registration peer;
    ASSERT_GE (peer.slot, 0);
    const int number = peer.number();

    // Frame values are counted from the peer's first frame, so published frame counts and ramp
    // values line up until valueMask wraps them.
    constexpr int64_t block = 256;
    // A real owner publishes in real time; here the writer may run at most this
    // far ahead of a read under way, which keeps the read's window intact.
    constexpr int64_t lead = 4 * block;
    constexpr int64_t timelineStart = 1'000'000;
    // Values wrap at 2^20, well inside the range where floats hold integers exactly, so
    // comparisons stay exact.
    constexpr int64_t valueMask = (1 << 20) - 1; // ramp values stay exact floats
    constexpr int readers = 3;

    std::atomic<int64_t> published { 0 };
    // Each reader's count of published frames when its current read began, or -1 while idle; the
    // writer holds back on it.
    std::array<std::atomic<int64_t>, readers> readingFrom;
    for (auto& r : readingFrom)
        r = -1;
    std::atomic<bool> stop { false };

    std::thread writer ([&] {
        std::vector<float> left (block), right (block);
        int64_t total = 0;
        while (! stop)
        {
            bool wait = false;
            for (const auto& r : readingFrom)
            {
                const int64_t from = r.load();
                // The writer waits if its next block would end more than lead frames past what any
                // reader in progress saw.
                wait = wait || (from >= 0 && total + block > from + lead);
            }
            if (wait)
            {
                std::this_thread::yield();
                continue;
            }
            for (int64_t i = 0; i < block; ++i)
            {
                left[static_cast<size_t> (i)] = static_cast<float> ((total + i) & valueMask);
                right[static_cast<size_t> (i)] = -left[static_cast<size_t> (i)];
            }
            // The stamp is the timeline position just after the block's last frame, timelineStart
            // + total + block.
            registry().publish (peer.slot, left.data(), right.data(), block, timelineStart + total + block);
            total += block;
            published = total;
        }
    });

    // aligned asks for a window inside the ring, farAhead for one beyond the 32768 limit, behind
    // for a position the peer has not reached, and unstamped for none; each of the last three
    // should get the newest frames.
    enum Kind { aligned, farAhead, behind, unstamped, kinds };
    struct Outcome
    {
        std::array<int, kinds> reads {};
        int refused = 0;
        int bad = 0;
        std::string firstProblem;
    };
    std::array<Outcome, readers> outcomes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);

    std::vector<std::thread> readerThreads;
    for (int index = 0; index < readers; ++index)
        readerThreads.emplace_back ([&, index] {
            Outcome& out = outcomes[static_cast<size_t> (index)];
            std::mt19937 random (static_cast<unsigned> (index + 1));
            const int64_t sizes[] = { 64, 512, 4096 };
            std::vector<float> left (4096), right (4096);
            const auto problem = [&out] (const std::string& text) {
                if (out.bad++ == 0)
                    out.firstProblem = text;
            };

            while (std::chrono::steady_clock::now() < deadline)
            {
                auto& from = readingFrom[static_cast<size_t> (index)];
                // from is set before before is read, so the writer cannot have gone more than lead
                // past before while this read runs.
                from = published.load();
                const int64_t before = published.load();
                const int64_t n = sizes[random() % 3];

                auto kind = static_cast<Kind> (random() % kinds);
                // An aligned window needs lead + n frames of room below before; if there is none,
                // the read is made unstamped instead.
                const int64_t maxBack = std::min<int64_t> (30000, before - lead - n);
                if (kind == aligned && maxBack < 1)
                    kind = unstamped;
                int64_t target = 0; // frame count at the timeline position asked for
                switch (kind)
                {
                    // Targets lie 1 to maxBack frames before the count seen, for example before
                    // 20000, lead 1024 and n 512 give targets from 18464 to 19999.
                    case aligned: target = before - (1 + static_cast<int64_t> (random() % maxBack)); break;
                    // 33000 to 44999 frames back: the peer is then at least 32768 ahead, so the
                    // read falls back to the newest frames.
                    case farAhead: target = before - (33000 + static_cast<int64_t> (random() % 12000)); break;
                    // Past anything the writer can reach during the read, so the peer is behind.
                    case behind: target = before + lead + block + 1 + static_cast<int64_t> (random() % 5000); break;
                    default: break;
                }
                const int64_t stamp = kind == unstamped ? -1 : timelineStart + target;

                const bool ok = registry().readPeer (peer.slot, number, left.data(), right.data(), n, stamp);
                from = -1;

                if (! ok)
                {
                    // A refusal counts as a problem only if enough frames had been published
                    // before the read began.
                    if (before >= n)
                        problem ("read of " + std::to_string (n) + " refused with " + std::to_string (before)
                                 + " frames published");
                    ++out.refused;
                    continue;
                }

                // The first frame's value names where the read started; the rest must follow it.
                const auto firstValue = static_cast<int64_t> (left[0]);
                bool whole = true;
                for (int64_t i = 0; i < n && whole; ++i)
                {
                    const auto expected = static_cast<float> ((firstValue + i) & valueMask);
                    whole = left[static_cast<size_t> (i)] == expected && right[static_cast<size_t> (i)] == -expected;
                }
                if (! whole)
                {
                    problem ("frames of a read are not consecutive");
                    continue;
                }

                // Where the read ended, modulo the ramp's period.
                const int64_t end = (firstValue + n) & valueMask;
                if (kind == aligned)
                {
                    // The stamp read may belong to a block published after the
                    // counter, which moves the window back by whole blocks.
                    const int64_t back = (target - end) & valueMask;
                    if (back % block != 0 || back > lead)
                        problem ("aligned read ends " + std::to_string (back) + " frames before its timeline position");
                }
                else
                {
                    // A newest-frames read can end at most lead frames past the count seen before
                    // it, since the writer is gated.
                    const int64_t past = (end - before) & valueMask;
                    if (past > lead)
                        problem ("read that should take the newest frames ends " + std::to_string (past)
                                 + " frames past the count seen before it");
                }
                ++out.reads[kind];
            }
        });

    for (auto& t : readerThreads)
        t.join();
    // The writer is stopped only after the readers finish; by then every readingFrom is -1, so it
    // is not held waiting.
    stop = true;
    writer.join();

    std::array<int, kinds> reads {};
    for (const auto& out : outcomes)
    {
        EXPECT_EQ (out.bad, 0) << out.firstProblem;
        for (int k = 0; k < kinds; ++k)
            reads[static_cast<size_t> (k)] += out.reads[static_cast<size_t> (k)];
    }
    for (int k = 0; k < kinds; ++k)
        EXPECT_GT (reads[static_cast<size_t> (k)], 0) << "no successful reads of kind " << k;
}

// Instances come, rename themselves and go on several threads. Meanwhile one
// thread checks the table under the lock and another keeps reading every peer
// it has ever seen: each peer publishes its own number as audio, so a read is
// either refused or all that peer's.
// An owner rendering offline in blocks longer than the read window's margin
// can overwrite frames a reader is copying; such a read must fail, never
// return a mix of two passes over the ring.
TEST (InstanceRegistryThreads, LongBlocksNeverYieldATornRead)
{
    Registration peer;
    ASSERT_GE (peer.slot, 0);
    const int number = peer.number();

    // Blocks of 40000 frames exceed maxReadFrames, so a publish can overwrite frames while a
    // full-size read is copying them.
    constexpr int64_t block = 40000;
    constexpr int64_t valueMask = (1 << 20) - 1;
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        std::vector<float> left (block), right (block);
        for (int64_t total = 0; ! stop; total += block)
        {
            for (int64_t i = 0; i < block; ++i)
            {
                left[(size_t) i] = (float) ((total + i) & valueMask);
                right[(size_t) i] = -left[(size_t) i];
            }
            registry().publish (peer.slot, left.data(), right.data(), block, -1);
        }
    });

    int successes = 0, torn = 0;
    std::vector<float> left (InstanceRegistry::maxReadFrames), right (InstanceRegistry::maxReadFrames);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (800);
    while (std::chrono::steady_clock::now() < until)
    {
        // A refused read is allowed; only a successful read must be consecutive.
        if (! registry().readPeer (peer.slot, number, left.data(), right.data(), InstanceRegistry::maxReadFrames, -1))
            continue;
        ++successes;
        for (size_t i = 1; i < left.size(); ++i)
            if (left[i] != (float) (((int64_t) left[0] + (int64_t) i) & valueMask) || right[i] != -left[i])
            {
                ++torn;
                break;
            }
    }
    stop = true;
    writer.join();
    EXPECT_EQ (torn, 0) << "of " << successes << " successful reads";
}

TEST (InstanceRegistryThreads, ChurnKeepsNamesUniqueAndReadsFaithfulToTheirOwner)
{
    constexpr int churners = 4;
    constexpr int64_t block = 128;
    // " Bass " trims into a clash with "Bass", "" takes a default name, and "bass" differs only by
    // case.
    const std::string names[] = { "Bass", " Bass ", "", "Lead", "bass" };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    const auto running = [&] { return std::chrono::steady_clock::now() < deadline; };

    std::vector<std::thread> threads;
    for (int index = 0; index < churners; ++index)
        threads.emplace_back ([&, index] {
            std::mt19937 random (static_cast<unsigned> (100 + index));
            std::vector<float> audio (block);
            while (running())
            {
                Registration self (names[random() % 5]);
                // When every slot is taken, the registration is refused and the loop just tries
                // again.
                if (self.slot < 0)
                    continue;
                const int number = self.number();
                // Each instance publishes its own number as every sample, so any read can be
                // matched to its owner.
                std::fill (audio.begin(), audio.end(), static_cast<float> (number));
                const auto publishSome = [&] {
                    // Publishes one to four blocks, since the start index is 0 to 3.
                    for (unsigned i = random() % 4; i < 4; ++i)
                        registry().publish (self.slot, audio.data(), audio.data(), block, -1);
                };
                publishSome();
                self.rename (names[random() % 5]);
                publishSome();
            }
        });

    std::string listProblem;
    int listings = 0;
    // Checks the table's invariants under the lock: names non-empty and distinct, numbers strictly
    // rising, lookups matching the listing, and colours following the palette.
    threads.emplace_back ([&] {
        int lastGeneration = 0;
        while (running() && listProblem.empty())
        {
            const int generation = registry().generation();
            // The generation may only grow.
            if (generation < lastGeneration)
                listProblem = "generation went back";
            lastGeneration = generation;

            InstanceRegistry::Lock lock (registry());
            const auto peers = registry().listPeers (lock, -1);
            std::set<std::string> seen;
            for (size_t i = 0; i < peers.size() && listProblem.empty(); ++i)
            {
                const auto& p = peers[i];
                if (p.name.empty() || ! seen.insert (p.name).second)
                    listProblem = "name \"" + p.name + "\" is empty or listed twice";
                else if (i > 0 && peers[i - 1].number >= p.number)
                    listProblem = "peers out of order";
                else if (registry().slotNamed (lock, p.name) != p.slot || registry().numberOf (lock, p.slot) != p.number)
                    listProblem = "lookups disagree with the listing for \"" + p.name + "\"";
                else if (p.colour != expectedColour (p.number))
                    listProblem = "wrong colour for number " + std::to_string (p.number);
            }
            ++listings;
        }
    });

    int served = 0, wrongOwner = 0;
    threads.emplace_back ([&] {
        // Pairs seen at any time, including those of instances that have since left, trimmed to
        // the newest 256 entries.
        std::vector<std::pair<int, int>> everSeen; // slot, number
        std::vector<float> left (64), right (64);
        while (running())
        {
            {
                InstanceRegistry::Lock lock (registry());
                for (const auto& p : registry().listPeers (lock, -1))
                    everSeen.emplace_back (p.slot, p.number);
            }
            if (everSeen.size() > 256)
                everSeen.erase (everSeen.begin(), everSeen.end() - 256);

            for (int round = 0; round < 20; ++round)
                for (const auto& [slot, number] : everSeen)
                    if (registry().readPeer (slot, number, left.data(), right.data(), 64, -1))
                    {
                        ++served;
                        const auto owner = static_cast<float> (number);
                        for (size_t i = 0; i < left.size(); ++i)
                            if (left[i] != owner || right[i] != owner)
                            {
                                ++wrongOwner;
                                break;
                            }
                    }
        }
    });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (listProblem, "");
    EXPECT_GT (listings, 0);
    EXPECT_EQ (wrongOwner, 0) << "of " << served << " served reads";
    EXPECT_GT (served, 0);

    InstanceRegistry::Lock lock (registry());
    // Every Registration, including those on the churn threads, has ended, so no instance should
    // remain.
    EXPECT_TRUE (registry().listPeers (lock, -1).empty());
}
