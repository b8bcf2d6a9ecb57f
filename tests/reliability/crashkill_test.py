#!/usr/bin/env python3
"""The crash test's judge: what it calls a loss and what it lets pass. A judge that let a loss
through would make every kill look survived.

    python3 tests/reliability/crashkill_test.py GAME_BINARY
"""
import importlib.machinery
import importlib.util
import json
import os
import shutil
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "crashkill", "crashkill")
GAME = sys.argv.pop(1) if __name__ == "__main__" and len(sys.argv) > 1 else None


def load_tool():
    loader = importlib.machinery.SourceFileLoader("crashkill", TOOL)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("crashkill", loader))
    loader.exec_module(module)
    return module


crashkill = load_tool()


def store(files, prefs=None):
    return {"files": dict(files), "prefs": dict(prefs or {})}


NONE_SPENT = {"Moedas": 0, "Diamante": 0, "Energia": 0}
SKIN = {"ID": 4, "Tipo": 1, "Comprado": True, "Usando": False}


class Compare(unittest.TestCase):
    def test_losses_and_allowed_changes(self):
        before = store({"Moedas": 300, "Diamante": 20, "Energia": 3, "Fase1": 2, "Fase2": 1, "DadosSkins4": SKIN},
                       {"PrimeiraVez": 1, "tutorial": 1})
        cases = [
            # (what happened, files after, prefs after, spent, a loss is reported)
            ("nothing changed", before["files"], before["prefs"], NONE_SPENT, False),
            ("coins spent as announced", dict(before["files"], Moedas=150), before["prefs"],
             dict(NONE_SPENT, Moedas=150), False),
            ("coins dropped past the spend", dict(before["files"], Moedas=149), before["prefs"],
             dict(NONE_SPENT, Moedas=150), True),
            ("coins dropped with nothing spent", dict(before["files"], Moedas=299), before["prefs"], NONE_SPENT, True),
            ("coin file gone", {k: v for k, v in before["files"].items() if k != "Moedas"}, before["prefs"],
             NONE_SPENT, True),
            ("battery used as announced", dict(before["files"], Energia=2), before["prefs"],
             dict(NONE_SPENT, Energia=1), False),
            ("balances grew", dict(before["files"], Moedas=400, Diamante=25, Energia=5), before["prefs"],
             NONE_SPENT, False),
            ("won level back to open", dict(before["files"], Fase1=1), before["prefs"], NONE_SPENT, True),
            ("open level file gone", {k: v for k, v in before["files"].items() if k != "Fase2"}, before["prefs"],
             NONE_SPENT, True),
            ("open level won", dict(before["files"], Fase2=2, Fase3=1), before["prefs"], NONE_SPENT, False),
            ("bought skin gone", {k: v for k, v in before["files"].items() if k != "DadosSkins4"}, before["prefs"],
             dict(NONE_SPENT, Moedas=1000), True),
            ("bought skin no longer bought", dict(before["files"], DadosSkins4=dict(SKIN, Comprado=False)),
             before["prefs"], NONE_SPENT, True),
            ("bought skin worn", dict(before["files"], DadosSkins4=dict(SKIN, Usando=True, Tipo=2)), before["prefs"],
             NONE_SPENT, False),
            ("tutorial flag gone", before["files"], {"PrimeiraVez": 1}, NONE_SPENT, True),
        ]
        for what, files, prefs, spent, lost in cases:
            with self.subTest(what):
                found = crashkill.compare(before, store(files, prefs), spent)
                self.assertEqual(bool(found), lost, found)


class Books(unittest.TestCase):
    def test_the_last_change_lands_whole_or_not_at_all(self):
        before = store({"Moedas": 300, "Diamante": 200, "Energia": 3, "Fase1": 2, "data": "2026-12-23T10:00:00.0000000Z"})
        pack = {"Diamante": 160, "Moedas": 800}
        skin = {"Moedas": 650, "DadosSkins4": SKIN}
        cases = [
            # (what happened, changes announced, files after, a loss is reported)
            ("nothing announced, nothing changed", [], before["files"], False),
            ("the pack landed", [pack], dict(before["files"], **pack), False),
            ("the pack was killed before it landed", [pack], before["files"], False),
            ("diamonds paid, coins never came", [pack], dict(before["files"], Diamante=160), True),
            ("coins came, diamonds kept", [pack], dict(before["files"], Moedas=800), True),
            ("the pack, then the skin landed", [pack, skin], dict(before["files"], Diamante=160, Moedas=650,
                                                                   DadosSkins4=SKIN), False),
            ("the pack went missing under the skin", [pack, skin], dict(before["files"], Moedas=650,
                                                                         DadosSkins4=SKIN), True),
            ("the skin without its price", [pack, skin], dict(before["files"], Diamante=160, Moedas=800,
                                                               DadosSkins4=SKIN), True),
            ("a level file deleted by a change", [{"Fase1": None}], {k: v for k, v in before["files"].items()
                                                                      if k != "Fase1"}, False),
            ("the energy date is outside the books", [], dict(before["files"], data="2026-12-24T10:00:00.0000000Z"),
             False),
            ("a change nobody announced", [], dict(before["files"], Energia=4), True),
        ]
        for what, changes, files, lost in cases:
            with self.subTest(what):
                found = crashkill.books(before, store(files), changes)
                self.assertEqual(bool(found), lost, found)

    def test_a_spend_apart_from_what_it_bought_is_a_loss(self):
        before = store({"Moedas": 300, "Diamante": 200, "Energia": 3})
        cases = [
            ("a pack in one change", [{"Diamante": 160, "Moedas": 800}], False),
            ("a battery in one change", [{"Diamante": 100, "Energia": 4}], False),
            ("a skin in one change", [{"Moedas": 150, "DadosSkins4": SKIN}], False),
            ("a level start spends a battery alone", [{"Energia": 2}], False),
            ("a pack in two changes", [{"Diamante": 160}, {"Moedas": 800}], True),
            ("a skin bought before its price", [{"DadosSkins4": SKIN}, {"Moedas": 150}], True),
        ]
        for what, changes, lost in cases:
            with self.subTest(what):
                after = before["files"]
                for change in changes:
                    after = crashkill.applied(after, change)
                found = crashkill.books(before, store(after), changes)
                self.assertEqual(bool(found), lost, found)


def int32_file(value):
    """An Int32 save file as the game writes it."""
    head = bytes([0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0])
    name = b"System.Int32"
    member = b"m_value"
    record = (bytes([4]) + struct.pack("<i", 1) + bytes([len(name)]) + name + struct.pack("<i", 1) +
              bytes([len(member)]) + member + bytes([0, 8]))
    return head + record + struct.pack("<i", value) + bytes([11])


@unittest.skipUnless(GAME, "needs the game binary")
class Snapshot(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zubiru-crashkill-test-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, data):
        os.makedirs(os.path.dirname(os.path.join(self.dir, name)), exist_ok=True)
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def test_a_whole_store_reads_back(self):
        self.write("Moedas", int32_file(150))
        self.write("preferences.json", json.dumps({"ints": {"tutorial": 1}}).encode())
        save, problems = crashkill.snapshot(GAME, self.dir)
        self.assertEqual(problems, [])
        self.assertEqual(save["files"]["Moedas"], 150)
        self.assertEqual(save["prefs"]["tutorial"], 1)

    def test_damage_is_a_problem(self):
        cases = [
            ("save file cut short", "Moedas", int32_file(150)[:30], "Moedas"),
            ("preferences cut short", "preferences.json", b'{"ints": {"tut', "preferences.json"),
            ("preferences of another shape", "preferences.json", b'{"ints": {}, "more": 1}', "preferences.json"),
            ("a file set aside", "damaged/Moedas.20261223T100000Z", int32_file(150)[:30], "Moedas"),
        ]
        for what, name, data, named in cases:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.makedirs(self.dir)
                self.write(name, data)
                _, problems = crashkill.snapshot(GAME, self.dir)
                self.assertTrue(any(named in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main(verbosity=1)
