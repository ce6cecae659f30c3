"""Putting back a change made to an EQ Eight's band after the producer has worked
in Live meanwhile (put_back_parameters), and deleting a device by the id it was
loaded under; each on a freshly built set."""

from host_case import HostTestCase, without_ids

# What the change asks of band 8, as set_device_parameter takes it: Filter Type is
# rounded to 5, Resonance's Q of 50 is beyond its end (18) and clamped, and Gain's
# 0.35 (-4.5 dB) is a double that Live does not keep exactly in 32 bits.
BAND = [("8 Filter On A", {"value": 1}),
        ("8 Filter Type A", {"value": 5.4}),
        ("8 Frequency A", {"display_value": 3000}),
        ("8 Gain A", {"value": 0.35}),
        ("8 Resonance A", {"display_value": 50})]
NAMES = [name for name, _ in BAND]


def put_back(names=NAMES, left=(), missing=(), failed=(), **place):
    """The whole answer of put_back_parameters."""
    return dict(place, device="EQ Eight", put_back=list(names), left=list(left),
                missing=list(missing), failed=list(failed))


class PutBackTests(HostTestCase):

    def setUp(self):
        self.live = self.fresh()

    def fresh(self):
        self.host.control("reset")
        return self.connect()

    def track_dump(self, track):
        dump = self.host.dump()
        return dump["master"] if track == -1 else dump["tracks"][track]

    def band(self, track, device):
        parameters = self.track_dump(track)["devices"][device]["parameters"]
        return {name: parameters[name] for name in NAMES}

    def chain(self, track):
        return [d["name"] for d in self.track_dump(track)["devices"]]

    def change_band(self, track=1, device=1, record="written", load_id=None, mark_id=None):
        """Sets band 8 of the EQ Eight at track, device as the experiment does and
        returns the put_back_parameters request that undoes it. record "written"
        gives each parameter the value set_device_parameter's answer gave; "asked",
        what was asked (the answer never came). mark_id: the settings have the
        script remember the device under it, and the request names it."""
        address = {"track_index": track, "device_index": device}
        before = {p["name"]: p for p in self.live.call("get_device_parameters", **address)["parameters"]}
        marked = {} if mark_id is None else {"mark_id": mark_id}
        listed = []
        for name, asked in BAND:
            result = self.live.call("set_device_parameter", parameter=name, **dict(address, **dict(asked, **marked)))
            listed.append({"index": before[name]["index"], "name": name,
                           "value": before[name]["value"],
                           record: result["value"] if record == "written" else asked})
        request = dict(address, track_name=self.track_dump(track)["name"], device_name="EQ Eight",
                       parameters=listed)
        if load_id is not None or mark_id is not None:
            request["load_id"] = load_id if mark_id is None else mark_id
        return request

    def put_back(self, request):
        return self.live.call("put_back_parameters", **request)

    # -- finding the device again ---------------------------------------------

    def test_finds_the_eq_eight_after_devices_were_put_before_it(self):
        """Another EQ Eight, at the place the changed one had, holds none of the
        change; the changed one is put back, the other left alone."""
        before = self.band(1, 1)
        request = self.change_band()
        self.host.control("insert_device 1 0 EQ Eight")
        self.host.control("insert_device 1 0 Utility")
        self.host.control("automate 1 1 8 Gain A")  # a write to the new one would override it
        self.assertEqual(self.chain(1), ["Utility", "EQ Eight", "Operator", "EQ Eight", "VELORIN x64"])
        self.assertEqual(self.put_back(request), put_back(track="Bass", track_index=1, device_index=3))
        self.assertEqual(self.band(1, 3), before)
        self.assertEqual(self.band(1, 1), before)
        self.assertEqual(self.track_dump(1)["devices"][1]["automation"], {"8 Gain A": 1})

    def test_finds_the_track_by_its_name_after_tracks_were_deleted(self):
        for track, device, deleted, now in [
                (1, 1, [0], 0),  # Bass moved up to 0; 1 is now Pads
                (3, 0, [1, 0], 1),  # Vocal moved up to 1; there is no track 3 any more
                (-1, 0, [0], -1)]:  # the master track, where the producer put an EQ Eight
            with self.subTest(track=track, deleted=deleted):
                self.live = self.fresh()
                if track == -1:
                    self.host.control("insert_device -1 0 EQ Eight")
                before = self.band(track, device)
                request = self.change_band(track, device)
                for index in deleted:
                    self.host.control("delete_track %d" % index)
                self.assertEqual(self.put_back(request),
                                 put_back(track=request["track_name"], track_index=now,
                                          device_index=device))
                self.assertEqual(self.band(now, device), before)

    def test_a_device_loaded_under_an_id_is_the_one_put_back(self):
        """Two EQ Eights hold the same change: without the id that is a refusal,
        with it the loaded one is put back wherever it went, the other left as is."""
        before = self.band(1, 1)
        self.assertEqual(self.live.call("load_device", track_index=1, load_id="experiment 1")["device_index"], 3)
        request = self.change_band(1, 3, load_id="experiment 1")
        self.change_band(1, 1)
        changed = self.band(1, 1)
        without_id = dict(request)
        del without_id["load_id"]
        unchanged = self.host.dump()
        self.assertFails(self.live, "put_back_parameters", without_id,
                         "Several EQ Eight devices on Bass hold what was set; nothing was put back")
        self.assertEqual(self.host.dump(), unchanged)

        self.host.control("insert_device 1 0 Utility")
        self.assertEqual(self.put_back(request), put_back(track="Bass", track_index=1, device_index=4))
        self.assertEqual((self.band(1, 4), self.band(1, 2)), (before, changed))

    def test_a_loaded_device_the_producer_deleted_is_not_replaced_by_another(self):
        """The id says the device is gone: the EQ Eight that holds the same change
        is not touched. Once Live has reloaded the script the id is unknown, and
        the device is found by what it holds."""
        before = self.band(1, 1)
        self.live.call("load_device", track_index=1, load_id="x")
        request = self.change_band(1, 3, load_id="x")
        self.change_band(1, 1)
        self.live.call("delete_device", track_index=1, device_index=3)  # the producer deletes it
        unchanged = self.host.dump()
        self.assertFails(self.live, "put_back_parameters", request,
                         "The EQ Eight that was added is no longer on Bass; nothing was put back")
        self.assertEqual(self.host.dump(), unchanged)

        self.host.control("restart")
        self.live = self.connect()
        self.assertEqual(self.put_back(request), put_back(track="Bass", track_index=1, device_index=1))
        self.assertEqual(self.band(1, 1), before)

    def test_the_device_the_change_was_made_on_is_put_back_and_not_its_copy(self):
        """The producer duplicates the changed EQ Eight and turns the original's
        gain: the original is put back but for its gain, the copy keeps the cut.
        Once the script has been reloaded, only a device that holds everything
        the change wrote may be taken for it: here the copy alone does, and it is
        the one put back, the original left as the producer has it."""
        before = self.band(1, 1)
        request = self.change_band(mark_id="cut")
        written = self.band(1, 1)
        self.host.control("duplicate_device 1 1")
        self.host.control("set_parameter 1 1 0.6 8 Gain A")
        self.assertEqual(self.put_back(request), put_back(
            NAMES[:3] + NAMES[4:], track="Bass", track_index=1, device_index=1,
            left=[{"name": "8 Gain A", "value": 0.6, "display": "3.00 dB"}]))
        self.assertEqual(self.band(1, 1), dict(before, **{"8 Gain A": 0.6}))
        self.assertEqual(self.band(1, 2), written)

        self.live = self.fresh()
        request = self.change_band(mark_id="cut")
        self.host.control("duplicate_device 1 1")
        self.host.control("set_parameter 1 1 0.6 8 Gain A")
        turned = self.band(1, 1)
        self.host.control("restart")
        self.live = self.connect()
        self.assertEqual(self.put_back(request), put_back(track="Bass", track_index=1, device_index=2))
        self.assertEqual((self.band(1, 1), self.band(1, 2)), (turned, before))

    def test_a_request_made_in_another_set_changes_nothing(self):
        """The token "hello" and get_tracks give changes when Live creates the
        surface anew (another set, or the script reloaded); a request that
        carries an older one is refused before it runs."""
        token = self.live.call("get_tracks")["set_token"]
        self.assertEqual(self.live.call("hello")["set_token"], token)
        request = dict(self.change_band(mark_id="cut"), set_token=token)
        self.host.control("restart")
        self.live = self.connect()
        self.assertNotEqual(self.live.call("hello")["set_token"], token)
        unchanged = self.host.dump()
        for command, params in [("put_back_parameters", request),
                                ("set_device_parameter", {"track_index": 1, "device_index": 1,
                                                          "parameter": "8 Gain A", "value": 0.5,
                                                          "set_token": token})]:
            with self.subTest(command=command):
                self.assertFails(self.live, command, params,
                                 "Live has opened another set, or reloaded VelorinLive, since this "
                                 "was asked; nothing was changed")
                self.assertEqual(self.host.dump(), unchanged)

    # -- each parameter -------------------------------------------------------

    def test_what_the_producer_changed_since_is_left_and_named(self):
        """Gain turned by hand is left; Resonance is gone; Frequency cannot be
        written, and the job goes on past it. A parameter before band 8 was taken
        away, so each is found by its name."""
        before = self.band(1, 1)
        request = self.change_band(mark_id="cut")
        written = self.band(1, 1)
        self.host.control("remove_parameter 1 1 1 Gain A")
        self.host.control("set_parameter 1 1 0.8 8 Gain A")
        self.host.control("remove_parameter 1 1 8 Resonance A")
        self.host.control("disable_parameter 1 1 8 Frequency A")
        self.assertEqual(self.put_back(request), put_back(
            ["8 Filter On A", "8 Filter Type A"], track="Bass", track_index=1, device_index=1,
            left=[{"name": "8 Gain A", "value": 0.8, "display": "9.00 dB"}],
            missing=["8 Resonance A"],
            failed=[{"name": "8 Frequency A", "error": "Parameter is disabled: 8 Frequency A"}]))
        parameters = self.track_dump(1)["devices"][1]["parameters"]
        self.assertEqual([parameters[name] for name in NAMES[:4]],
                         [before["8 Filter On A"], before["8 Filter Type A"],
                          written["8 Frequency A"], 0.8])

    def test_a_second_request_finds_it_put_back_and_writes_nothing(self):
        request = self.change_band()
        first = self.put_back(request)
        self.assertEqual(first, put_back(track="Bass", track_index=1, device_index=1))
        self.host.control("automate 1 1 8 Gain A")  # a write would override it
        unchanged = self.host.dump()
        self.assertEqual(self.put_back(request), first)
        self.assertEqual(self.host.dump(), unchanged)

    def test_automation_the_change_overrode_comes_back_when_asked(self):
        request = self.change_band()
        self.host.control("automate 1 1 8 Gain A")
        self.host.control("automate 1 1 8 Frequency A")
        self.live.call("set_device_parameter", track_index=1, device_index=1,
                       parameter="8 Gain A", value=0.35)  # the change overrides it
        self.live.call("set_device_parameter", track_index=1, device_index=1,
                       parameter="8 Frequency A", display_value=3000)
        for entry in request["parameters"]:
            entry["re_enable_automation"] = entry["name"] == "8 Gain A"
        self.put_back(request)
        self.assertEqual(self.track_dump(1)["devices"][1]["automation"],
                         {"8 Gain A": 1, "8 Frequency A": 2})

    def test_what_was_asked_counts_as_what_set_device_parameter_wrote(self):
        """The answers never came: each value is worked out from what was asked,
        and matched with what Live kept of it in 32 bits."""
        self.host.control("single_precision")
        before = self.band(1, 1)
        request = self.change_band(record="asked")
        self.assertEqual(self.put_back(request), put_back(track="Bass", track_index=1, device_index=1))
        self.assertEqual(self.band(1, 1), before)

        request = self.change_band(record="asked", mark_id="cut")
        self.host.control("set_parameter 1 1 0.75 8 Resonance A")
        result = self.put_back(request)
        self.assertEqual((result["put_back"], result["left"]),
                         (NAMES[:4], [{"name": "8 Resonance A", "value": 0.75, "display": "4.91"}]))

    # -- refusals -------------------------------------------------------------

    def test_refusals_change_nothing(self):
        def rename(index, name):
            return lambda request: self.live.call("set_track_name", track_index=index, name=name)

        def controls(*lines):
            return lambda request: [self.host.control(line) for line in lines]

        def put_back_then_turn(request):
            self.put_back(request)
            self.host.control("set_parameter 1 1 0.8 8 Gain A")

        def second_eq_eight_changed_alike(request):
            self.host.control("insert_device 1 1 EQ Eight")
            self.change_band(1, 1)

        def edit(**changes):
            return lambda request: request.update(changes)

        entry = {"index": 39, "name": "8 Gain A", "value": 0.5}
        for setup, message in [
                (rename(1, "Sub"), "No track is called Bass any more; nothing was put back"),
                (lambda request: (self.host.control("delete_track 0"), rename(2, "Bass")(request)),
                 "2 tracks are called Bass; nothing was put back"),
                (lambda request: self.live.call("delete_device", track_index=1, device_index=1),
                 "No EQ Eight on Bass still holds what was set; nothing was put back"),
                (put_back_then_turn, "No EQ Eight on Bass still holds what was set; nothing was put back"),
                # a parameter the change did not move tells nothing
                (lambda request: (put_back_then_turn(request), request["parameters"].append(
                    {"index": 0, "name": "Device On", "value": 1.0, "written": 1.0})),
                 "No EQ Eight on Bass still holds what was set; nothing was put back"),
                (controls("insert_device 1 0 Utility", "set_parameter 1 2 0.8 8 Gain A",
                          "set_parameter 1 2 0 8 Filter On A", "set_parameter 1 2 3 8 Filter Type A",
                          "set_parameter 1 2 0.1 8 Frequency A", "set_parameter 1 2 0.1 8 Resonance A"),
                 "No EQ Eight on Bass still holds what was set; nothing was put back"),
                (second_eq_eight_changed_alike,
                 "Several EQ Eight devices on Bass hold what was set; nothing was put back"),
                (edit(parameters={"8 Gain A": 0.5}), "parameters must be a list"),
                (edit(parameters=[entry, "8 Gain A"]),
                 'Parameter 2 of 2 must be an object with index, name and value, not "8 Gain A"'),
                (edit(parameters=[dict(entry, asked={"display": -4})]),
                 'Parameter 1 of 1: asked must be {"value": n} or {"display_value": n}, not {"display": -4}'),
                (edit(parameters=[{"index": 39, "name": "8 Gain A"}]), "value"),
                (edit(device_name=None), "device_name")]:
            with self.subTest(message=message):
                self.live = self.fresh()
                request = self.change_band()
                setup(request)
                request = {key: value for key, value in request.items() if value is not None}
                unchanged = self.host.dump()
                self.assertFails(self.live, "put_back_parameters", request, message)
                self.assertEqual(self.host.dump(), unchanged)


class DeleteByLoadIdTests(HostTestCase):

    def setUp(self):
        self.host.control("reset")
        self.live = self.connect()

    def chain(self, track):
        return [d["name"] for d in self.host.dump()["tracks"][track]["devices"]]

    def test_load_device_answers_the_same_with_an_id(self):
        plain = self.live.call("load_device", track_index=1, before_device_index=1)
        self.host.control("reset")
        self.live = self.connect()
        self.assertEqual(without_ids(self.live.call("load_device", track_index=1, before_device_index=1,
                                                    load_id="eq")), without_ids(plain))

    def test_deletes_the_loaded_device_wherever_it_went(self):
        self.live.call("load_device", track_index=1, before_device_index=1, load_id="eq")
        self.host.control("insert_device 1 0 Utility")
        self.host.control("delete_track 0")  # Bass is now track 0
        self.assertEqual(self.chain(0), ["Utility", "Operator", "EQ Eight", "EQ Eight", "VELORIN x64"])
        where = {"track_index": 1, "track_name": "Bass", "load_id": "eq"}
        unchanged = self.host.dump()
        for params, message in [
                (dict(where, load_id="other"), "No device was loaded as other; nothing was deleted"),
                (dict(where, name="Utility"), "Device 2 on Bass is EQ Eight, not Utility; nothing was deleted"),
                (dict(where, track_name="Vocal"),
                 "The EQ Eight that was added is no longer on Vocal; nothing was deleted"),
                (dict(where, track_name="Lead"), "No track is called Lead any more; nothing was deleted")]:
            with self.subTest(params=params):
                self.assertFails(self.live, "delete_device", params, message)
                self.assertEqual(self.host.dump(), unchanged)

        result = self.live.call("delete_device", name="EQ Eight", **where)
        self.assertEqual(list(result), ["track", "deleted", "devices", "device_index"])
        self.assertEqual((result["track"], result["deleted"], result["device_index"]), ("Bass", "EQ Eight", 2))
        self.assertEqual([d["name"] for d in result["devices"]],
                         ["Utility", "Operator", "EQ Eight", "VELORIN x64"])
        self.assertEqual(self.chain(0), ["Utility", "Operator", "EQ Eight", "VELORIN x64"])
        self.assertFails(self.live, "delete_device", where,
                         "The EQ Eight that was added is no longer on Bass; nothing was deleted")

    def test_a_loaded_device_the_producer_worked_on_stays(self):
        self.live.call("load_device", track_index=1, before_device_index=1, load_id="eq")
        self.host.control("set_parameter 1 1 0.8 8 Gain A")
        unchanged = self.host.dump()
        self.assertFails(self.live, "delete_device", {"track_index": 1, "track_name": "Bass", "load_id": "eq"},
                         "The EQ Eight that was added has been changed in Live since, so it stays on Bass; "
                         "nothing was deleted")
        self.assertEqual(self.host.dump(), unchanged)

    def test_the_last_32_ids_are_kept_until_the_script_reloads(self):
        for i in range(33):
            self.live.call("load_device", track_index=2, name="Limiter", load_id=str(i))
        self.assertFails(self.live, "delete_device", {"track_index": 2, "load_id": "0"},
                         "No device was loaded as 0; nothing was deleted")
        self.assertEqual(self.live.call("delete_device", track_index=2, load_id="1")["device_index"], 3)
        self.host.control("restart")
        self.live = self.connect()
        self.assertFails(self.live, "delete_device", {"track_index": 2, "load_id": "32"},
                         "No device was loaded as 32; nothing was deleted")


class AimedByIdentityTests(HostTestCase):
    """The commands of a change made on a device (load_device, get_device_parameters,
    set_device_parameter, put_back_parameters, delete_device) reach the track and
    device their identities name wherever the producer has moved them, and are
    refused, changing nothing, once those are gone."""

    def setUp(self):
        self.host.control("reset")
        self.live = self.connect()
        tracks = self.live.call("get_tracks")["tracks"]
        self.kick = {"track_id": tracks[0]["id"], "track_name": "Kick"}
        self.plugin = tracks[0]["devices"][1]["id"]
        self.bass = {"track_id": tracks[1]["id"], "track_name": "Bass"}
        self.bass_eq = dict(self.bass, device_id=tracks[1]["devices"][1]["id"])

    def chains(self):
        return {t["name"]: [d["name"] for d in t["devices"]] for t in self.host.dump()["tracks"]}

    def test_a_load_reaches_its_track_and_goes_before_the_device_named(self):
        self.host.control("move_track 0 2")  # Kick below Pads; Bass is track 0 now
        self.host.control("delete_device 2 0")  # the Drum Rack goes: the plug-in is device 0
        loaded = self.live.call("load_device", track_index=0, before_device_index=1,
                                before_device_id=self.plugin, load_id="eq", **self.kick)
        self.assertEqual((loaded["track"], loaded["device_index"]), ("Kick", 0))
        chains = self.chains()
        self.assertEqual(chains["Kick"], ["EQ Eight", "Velorin"])
        self.assertEqual(chains["Bass"], ["Operator", "EQ Eight", "VELORIN x64"])

        deleted = self.live.call("delete_device", track_index=0, load_id="eq", name="EQ Eight", **self.kick)
        self.assertEqual(deleted["track"], "Kick")
        self.assertEqual(self.chains()["Kick"], ["Velorin"])

    def test_band_commands_reach_the_device_named_after_tracks_and_devices_moved(self):
        self.host.control("move_track 1 3")  # Bass last; Pads at 1
        self.host.control("insert_device 3 0 EQ Eight")  # the cut's EQ Eight is device 2 now
        at = dict(self.bass_eq, track_index=1, device_index=1)
        names = [p["name"] for p in self.live.call("get_device_parameters", **at)["parameters"]]
        self.assertIn("8 Gain A", names)
        before = self.host.dump()["tracks"][3]["devices"][2]["parameters"]["8 Gain A"]
        written = self.live.call("set_device_parameter", parameter="8 Gain A", value=0.25, **at)
        self.assertEqual(written["track"], "Bass")
        self.assertEqual(self.host.dump()["tracks"][3]["devices"][2]["parameters"]["8 Gain A"], 0.25)

        # No mark: the put-back finds the device by its identity alone.
        request = dict(at, device_name="EQ Eight",
                       parameters=[{"name": "8 Gain A", "value": before, "written": 0.25}])
        self.assertEqual(self.live.call("put_back_parameters", **request),
                         put_back(["8 Gain A"], track="Bass", track_index=3, device_index=2))
        self.assertEqual(self.host.dump()["tracks"][3]["devices"][2]["parameters"]["8 Gain A"], before)

    def test_refused_once_the_track_or_device_is_gone(self):
        gain = [{"name": "8 Gain A", "value": 0.5, "written": 0.25}]
        # Each request is made after a fresh set gave the identities it names.
        for control, command, params, message in [
                ("delete_track 0", "load_device", lambda: dict(self.kick, track_index=0),
                 "Kick was deleted in Live meanwhile; nothing was loaded"),
                ("delete_device 0 1", "load_device", lambda: dict(self.kick, before_device_id=self.plugin),
                 "The device to load before is no longer on Kick; nothing was loaded"),
                ("delete_track 1", "set_device_parameter",
                 lambda: dict(self.bass_eq, parameter="8 Gain A", value=0.25),
                 "Bass was deleted in Live meanwhile; nothing was changed"),
                ("delete_device 1 1", "set_device_parameter",
                 lambda: dict(self.bass_eq, parameter="8 Gain A", value=0.25),
                 "The device is no longer on Bass; nothing was changed"),
                ("delete_device 1 1", "get_device_parameters", lambda: self.bass_eq,
                 "The device is no longer on Bass; nothing was changed"),
                ("delete_device 1 1", "put_back_parameters",
                 lambda: dict(self.bass_eq, device_name="EQ Eight", parameters=gain),
                 "The EQ Eight is no longer on Bass; nothing was put back"),
                ("delete_track 1", "put_back_parameters",
                 lambda: dict(self.bass_eq, device_name="EQ Eight", parameters=gain),
                 "Bass was deleted in Live meanwhile; nothing was put back"),
                ("delete_device 1 1", "delete_device", lambda: self.bass_eq,
                 "The device is no longer on Bass; nothing was deleted")]:
            with self.subTest(control=control, command=command):
                self.setUp()
                self.host.control(control)
                unchanged = self.host.dump()
                self.assertFails(self.live, command, params(), message)
                self.assertEqual(self.host.dump(), unchanged)
