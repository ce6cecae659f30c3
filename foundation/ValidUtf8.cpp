/*
 * Walks the bytes one sequence at a time. The lead byte fixes how many continuation bytes follow
 * and the smallest code point that length may carry. The continuation bits are gathered, and the
 * result is checked against overlong forms, surrogates and U+10FFFF.
 */
#include "ValidUtf8.h"

bool isValidUtf8 (std::string_view bytes) noexcept
{
    const auto size = bytes.size();

    for (size_t i = 0; i < size;)
    {
        const auto lead = static_cast<unsigned char> (bytes[i]);
        size_t extra = 0;
        unsigned smallest = 0, codePoint = 0;

        if (lead < 0x80)                       { ++i; continue; }
        // 0xC0 and 0xC1 are left out: they could only start overlong two-byte forms, such as C0 A2
        // for '"'.
        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; smallest = 0x80;    codePoint = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; smallest = 0x800;   codePoint = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; smallest = 0x10000; codePoint = lead & 0x07u; }
        else return false;

        // size - i counts the lead byte too, so fewer than extra + 1 bytes left fails; E2 82 at
        // the end gives 2 <= 2.
        if (size - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (bytes[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}
