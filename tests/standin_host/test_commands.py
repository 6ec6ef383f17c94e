"""The host's calls against a drawing in memory: the current layer, the
-INSERT command text and the insertion, the pick, reading a TEXT and its
style, erasing, and what a caller may not do."""

import math
import os
import unittest

import fixtures
from fixtures import Caller, new_doc, plain_lettering

from standin_host import commands
from standin_host.commands import APPLICATION_IID, ENTITY_IID, TEXT_IID, Cancel, HostFault
from standin_host.drawing import read_dxf
from standin_host.protocol import KEEP_ALIVE_SECONDS
from standin_host.registration import PROG_ID

SQUARE = [(0, 0), (10, 0), (10, 10), (0, 10)]


class CommandTextTest(fixtures.HostTestCase):
    def test_input_as_a_cad_command_line_reads_it(self):
        cases = [
            ("-INSERT *a.dxf 1,2 1 0 ", ["-INSERT", "*a.dxf", "1,2", "1", "0"]),
            ('-INSERT "*/tmp/a b.dxf" 1,2', ["-INSERT", "*/tmp/a b.dxf", "1,2"]),
            ('-INSERT *"/tmp/a b".dxf', ["-INSERT", "*/tmp/a b.dxf"]),
            ('a""b ""', ["ab", ""]),
            ("a\rb\nc  d", ["a", "b", "c", "d"]),
            ("  ", []),
            ('"unended quote', ["unended quote"]),
        ]
        for text, tokens in cases:
            with self.subTest(text=text):
                self.assertEqual(commands.tokenize(text), tokens)

    def test_numbers_and_points(self):
        for text, point in (("1,2", (1, 2, 0)), ("-1.5,2e3,4", (-1.5, 2000, 4)), (" 1 , 2 ", (1, 2, 0))):
            with self.subTest(text=text):
                self.assertEqual(tuple(commands.parse_point(text)), point)
        for text in ("1", "1,2,3,4", "a,b", "nan,0", "0,inf", "1,,2", ""):
            with self.subTest(text=text):
                with self.assertRaises(Cancel):
                    commands.parse_point(text)

    def test_a_command_text_that_would_insert_what_is_no_regular_file_is_refused(self):
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        lettering = self.write("lettering.dxf", plain_lettering())
        for text in ("-INSERT *%s 0,0 1 0 " % self.path("fifo"), "_-INSERT *%s" % self.path("fifo"),
                     "insert *%s" % self.path("folder"), '-INSERT "*%s" ' % self.path("fifo")):
            with self.subTest(text=text):
                with self.assertRaises(HostFault) as refused:
                    commands.check_inserted_files(text)
                self.assertIn("挿入できるのは通常のファイルだけです", str(refused.exception))
        for text in ("-INSERT *%s 0,0 1 0 " % lettering, "-INSERT *%s" % self.path("missing"),
                     "-INSERT", "LINE *%s" % self.path("fifo")):
            with self.subTest(text=text):
                commands.check_inserted_files(text)


class CurrentLayerTest(fixtures.HostWithDrawing):
    def test_the_current_layer_is_the_only_variable(self):
        document = self.caller.document()
        self.assertEqual(self.caller.result(document, "GetVariable", "CLAYER"), "0")
        self.doc.layers.add("外形")
        self.doc.header["$CLAYER"] = "外形"
        self.assertEqual(self.caller.result(document, "GetVariable", "clayer"), "外形")
        for name in ("CECOLOR", 5, None):
            with self.subTest(name=name):
                self.assertEqual(self.caller.error(document, "GetVariable", name),
                                 "システム変数 %r はありません" % (name,))


class InsertTest(fixtures.HostWithDrawing):
    def lettering(self, **content):
        return self.write("lettering.dxf", plain_lettering(**content))

    def points(self):
        return [[tuple(round(c, 9) for c in p) for p in e.points()] for e in self.drawing.msp.query("POLYLINE")]

    def test_the_command_text_places_scales_and_turns(self):
        path = self.lettering(polylines=[("外形", SQUARE)], code_page=True)
        cases = [
            ("-INSERT *%s 100,50 1 0 " % path, [(100, 50, 0), (110, 50, 0), (110, 60, 0), (100, 60, 0)]),
            ("-INSERT *%s 100,50 2 90 " % path, [(100, 50, 0), (100, 70, 0), (80, 70, 0), (80, 50, 0)]),
            ("_-INSERT *%s S 2 R 90 100,50 " % path, [(100, 50, 0), (100, 70, 0), (80, 70, 0), (80, 50, 0)]),
            ("-INSERT *%s R 180 1,2 0.5 " % path, [(1, 2, 0), (-4, 2, 0), (-4, -3, 0), (1, -3, 0)]),
        ]
        for text, points in cases:
            with self.subTest(text=text):
                for entity in list(self.drawing.msp):
                    self.drawing.msp.delete_entity(entity)
                self.assertIsNone(self.send_command(text))
                self.assertEqual(self.points(), [points])
                self.assertTrue(self.host.quiescent())
        polyline = self.drawing.msp.query("POLYLINE")[0]
        self.assertEqual(polyline.dxf.layer, "外形")
        self.assertTrue(polyline.is_closed)
        self.assertIn("外形", self.doc.layers)

    def test_an_insertion_is_saved_and_counted(self):
        path = self.lettering(polylines=[("0", SQUARE)], lines=[("0", (0, 0), (1, 1)), ("0", (1, 1), (2, 2))])
        document = self.caller.document()
        self.assertEqual(self.caller.result(document, "ModelSpaceCount"), 0)
        self.send_command("-INSERT *%s 0,0 1 0 " % path)
        self.assertEqual(self.caller.result(document, "ModelSpaceCount"), 3)
        self.assertEqual(len(read_dxf(self.drawing.path).modelspace()), 3)

    def test_the_questions_left_open_are_asked_and_an_empty_answer_cancels(self):
        path = self.lettering(polylines=[("0", SQUARE)])
        state = self.caller.ref(self.caller.application(), "GetAcadState")
        self.send_command("-INSERT *%s " % path)
        self.assertEqual(self.prompts.prompts[0][0], "挿入位置を指定 または [尺度(S)/回転(R)]: ")
        self.assertFalse(self.caller.result(state, "IsQuiescent"))
        self.type_line("10,20 2")        # one line may answer two questions
        self.assertEqual(self.prompts.prompts[0][0], "回転角度 <0>: ")
        self.type_line("")
        self.assertTrue(self.caller.result(state, "IsQuiescent"))
        self.assertEqual(len(self.drawing.msp), 0)
        self.assertIn("*キャンセル* コマンドを取り消しました; 図面は変わりません.", self.console.getvalue())
        self.assertFalse(os.path.exists(self.drawing.path))

    def test_what_cancels_the_insertion(self):
        path = self.lettering(polylines=[("0", SQUARE)])
        os.mkfifo(self.path("fifo"))
        self.write("broken.dxf", b"not a drawing")
        cases = [
            ("-INSERT %s 0,0 1 0 " % path, "分解挿入 (*ファイル名) だけを扱います"),
            ("-INSERT *%s 0,0,0,0 1 0 " % path, "点ではありません"),
            ("-INSERT *%s 0,0 x 0 " % path, "数値ではありません: 'x'"),
            ("-INSERT *%s 0,0 1 nan " % path, "数値ではありません: 'nan'"),
            ("-INSERT *%s 0,0 1 0 " % self.path("missing"), "はありません. 挿入できるのは通常のファイルだけです"),
            ("-INSERT *%s 0,0 1 0 " % self.path("broken.dxf"), "を読めません"),
            ("LINE 0,0 1,1 ", '未知のコマンド "LINE". 図面は変わりません.'),
        ]
        for text, said in cases:
            with self.subTest(text=text):
                self.console.truncate(0)
                self.send_command(text)
                self.assertIn(said, self.console.getvalue())
                self.assertEqual(len(self.drawing.msp), 0)
                self.assertTrue(self.host.quiescent())
        # Past the caller's check (a file that became a FIFO meanwhile): refused, not waited on.
        self.console.truncate(0)
        self.host.send_command("-INSERT *%s 0,0 1 0 " % self.path("fifo"))
        self.host.run_commands()
        self.assertIn("FIFO (名前付きパイプ) です. 挿入できるのは通常のファイルだけです", self.console.getvalue())
        self.assertTrue(self.host.quiescent())

    def test_a_host_that_cancels_every_insertion(self):
        self.host.cancel_inserts = True
        self.send_command("-INSERT *%s 0,0 1 0 " % self.lettering(polylines=[("0", SQUARE)]))
        self.assertEqual(len(self.drawing.msp), 0)
        self.assertIn("*キャンセル* (--cancel-inserts)", self.console.getvalue())

    def test_an_insertion_that_fails_half_way_takes_back_all_it_added(self):
        path = self.lettering(polylines=[("文字", SQUARE), ("文字", SQUARE)],
                              lines=[("a<b", (0, 0), (1, 1))], code_page=True)   # a name ezdxf will not add
        self.doc.layers.add("既存")
        layers_before = sorted(layer.dxf.name for layer in self.doc.layers)
        self.send_command("-INSERT *%s 0,0 1 0 " % path)
        self.assertEqual(len(self.drawing.msp), 0)
        self.assertEqual(sorted(layer.dxf.name for layer in self.doc.layers), layers_before)
        self.assertIn("コマンドを取り消しました; 図面は変わりません.", self.console.getvalue())
        self.assertFalse(os.path.exists(self.drawing.path))

    def test_a_whole_drawing_is_inserted_from_its_base_point_without_what_it_cannot_carry(self):
        source = new_doc("R2000")
        source.header["$INSBASE"] = (5, 5, 0)
        msp = source.modelspace()
        msp.add_lwpolyline([(5, 5), (6, 5), (6, 6)], close=True, dxfattribs={"layer": "L", "color": 1})
        msp.add_circle((5, 5), 2)
        msp.add_text("袋")
        source.saveas(self.path("source.dxf"))
        self.send_command("-INSERT *%s 100,100 2 0 " % self.path("source.dxf"))
        kinds = [e.dxftype() for e in self.drawing.msp]
        self.assertEqual(kinds, ["LWPOLYLINE", "CIRCLE"])
        polyline, circle = self.drawing.msp
        self.assertEqual([tuple(p) for p in polyline.get_points("xy")], [(100, 100), (102, 100), (102, 102)])
        self.assertEqual((polyline.dxf.layer, polyline.dxf.color), ("L", 1))
        self.assertEqual((tuple(circle.dxf.center), circle.dxf.radius), ((100, 100, 0), 4))
        self.assertIn("source.dxf を 2 図形として挿入しました (位置 100,100 尺度 2 回転 0); "
                      "1 図形は扱えないため省きました", self.console.getvalue())


class DrawingWithText(fixtures.HostWithDrawing):
    def setUp(self):
        super().setUp()
        doc = self.doc
        doc.layers.add("文字")
        mincho = doc.styles.new("明朝太斜", dxfattribs={"font": "ipam.ttf"})
        mincho.set_extended_font_data("IPAMincho", bold=True, italic=True)
        doc.styles.new("ゴシック", dxfattribs={"font": "ipag.ttf"})
        doc.styles.new("図形", dxfattribs={"font": "romans.shx"})
        doc.styles.new("形", dxfattribs={"font": "ltypeshp.shx", "flags": 1})
        msp = doc.modelspace()
        self.text = msp.add_text("袋文字", dxfattribs={
            "layer": "文字", "style": "明朝太斜", "height": 5.0, "rotation": 30.0, "width": 0.8,
            "oblique": 15.0, "text_generation_flag": 2, "halign": 2, "valign": 3,
            "insert": (1, 2, 0), "align_point": (30, 40, 0), "extrusion": (0, 0, -1)})
        self.plain = msp.add_text("AB")
        self.line = msp.add_line((0, 0), (1, 1))
        self.polyline = msp.add_polyline2d([(0, 0), (1, 0), (1, 1)])
        self.on_paper = doc.layout("Layout1").add_text("紙")
        self.document = self.caller.document()

    def object_of(self, entity):
        return self.caller.ref(self.document, "ObjectIdToObject", int(entity.dxf.handle, 16))

    def text_of(self, entity):
        return self.caller.ref(self.object_of(entity), "QueryInterface", TEXT_IID)


class ReadTextTest(DrawingWithText):
    def test_a_text_as_the_conversion_reads_it(self):
        text = self.text_of(self.text)
        expected = [
            ("TextString", "袋文字"),
            ("StyleName", "明朝太斜"),
            ("Layer", "文字"),
            ("Height", 5.0),
            ("ScaleFactor", 0.8),
            ("Rotation", math.radians(30)),
            ("ObliqueAngle", math.radians(15)),
            ("TextGenerationFlag", 2),
            ("InsertionPoint", [1, 2, 0]),
            ("TextAlignmentPoint", [30, 40, 0]),
            ("Alignment", {"horizontal": 2, "vertical": 3}),
            ("Normal", [0, 0, -1]),
            ("ObjectName", "AcDbText"),
            ("ObjectID", int(self.text.dxf.handle, 16)),
        ]
        for call, value in expected:
            with self.subTest(call=call):
                self.assertEqual(self.caller.result(text, call), value)

    def test_what_a_plain_text_leaves_out_reads_as_its_default(self):
        text = self.text_of(self.plain)
        expected = [
            ("StyleName", "Standard"), ("Layer", "0"), ("ScaleFactor", 1.0), ("Rotation", 0.0),
            ("ObliqueAngle", 0.0), ("TextGenerationFlag", 0), ("Alignment", {"horizontal": 0, "vertical": 0}),
            ("TextAlignmentPoint", [0, 0, 0]), ("Normal", [0, 0, 1]),
        ]
        for call, value in expected:
            with self.subTest(call=call):
                self.assertEqual(self.caller.result(text, call), value)

    def test_only_a_text_has_the_text_interface(self):
        cases = [
            (self.text, "AcDbText", True),
            (self.line, "AcDbLine", False),
            (self.polyline, "AcDb2dPolyline", False),
        ]
        for entity, class_name, is_text in cases:
            with self.subTest(class_name=class_name):
                found = self.object_of(entity)
                as_entity = self.caller.ref(found, "QueryInterface", ENTITY_IID)
                self.assertEqual(self.caller.result(as_entity, "ObjectName"), class_name)
                reply = self.caller.reply(found, "QueryInterface", TEXT_IID)
                if is_text:
                    self.assertIn("result", reply)
                else:
                    self.assertEqual(reply["error"], "E_NOINTERFACE: " + TEXT_IID)
                self.assertEqual(self.caller.error(found, "QueryInterface", APPLICATION_IID),
                                 "E_NOINTERFACE: " + APPLICATION_IID)

    def test_an_object_id_names_an_entity_of_model_space(self):
        for object_id in (0, -1, True, 1.5, "1A", int(self.on_paper.dxf.handle, 16), 0xFFFFFF):
            with self.subTest(object_id=object_id):
                self.caller.error(self.document, "ObjectIdToObject", object_id)

    def test_styles_and_their_faces(self):
        styles = self.caller.ref(self.document, "TextStyles")
        count = self.caller.result(styles, "Count")
        fonts = {}
        for index in range(count):
            style = self.caller.ref(styles, "Item", index)
            fonts[self.caller.result(style, "Name")] = self.caller.result(style, "GetFont")
        self.assertNotIn("形", fonts)      # a shape file, not a text style
        no_face = {"typeface": "", "bold": False, "italic": False, "charset": 0, "pitchAndFamily": 0}
        self.assertEqual(fonts["明朝太斜"], {"typeface": "IPAMincho", "bold": True, "italic": True,
                                          "charset": 0, "pitchAndFamily": 34})
        self.assertEqual(fonts["ゴシック"], {"typeface": "ipag.ttf", "bold": False, "italic": False,
                                         "charset": 0, "pitchAndFamily": 0})
        self.assertEqual(fonts["図形"], no_face)
        for index in (-1, count, True, "0", 1.0):
            with self.subTest(index=index):
                self.assertEqual(self.caller.error(styles, "Item", index),
                                 "文字スタイルの番号 %r は範囲外です" % (index,))

    def test_a_faces_charset_and_pitch_come_from_its_flags(self):
        style = self.doc.styles.new("ＭＳ", dxfattribs={"font": "msmincho.ttc"})
        style.set_xdata("ACAD", [(1000, "ＭＳ 明朝"), (1071, style.BOLD | (128 << 8) | 17)])
        self.assertEqual(commands.style_font(style), {"typeface": "ＭＳ 明朝", "bold": True, "italic": False,
                                                      "charset": 128, "pitchAndFamily": 17})
        shape_with_face = self.doc.styles.new("S", dxfattribs={"font": "txt.shx"})
        shape_with_face.set_extended_font_data("Arial")
        self.assertEqual(commands.style_font(shape_with_face)["typeface"], "")


class PickTest(DrawingWithText):
    def pick(self):
        utility = self.caller.ref(self.document, "Utility")
        request_id = self.caller.call(utility, "GetEntity", "文字を選択: ")
        self.assertEqual(self.caller.replies, [])          # answered when the user has picked
        return request_id

    def test_the_user_picks_by_handle_or_by_number(self):
        handle = self.text.dxf.handle
        for answer in (handle, "#" + handle, handle.lower(), " %s " % handle, "1"):
            with self.subTest(answer=answer):
                request_id = self.pick()
                self.type_line(answer)
                reply = self.caller.replies.pop()
                self.assertEqual(reply["id"], request_id)
                self.assertEqual(reply["result"]["point"], [1, 2, 0])
                text = self.caller.ref(reply["result"]["entity"]["ref"], "QueryInterface", TEXT_IID)
                self.assertEqual(self.caller.result(text, "TextString"), "袋文字")

    def test_no_pick_is_the_hosts_refusal(self):
        for answer in ("", "   ", "FFFFFF", "99", self.on_paper.dxf.handle):
            with self.subTest(answer=answer):
                request_id = self.pick()
                self.type_line(answer)
                self.assertEqual(self.caller.replies.pop(), {"id": request_id, "error": "図形が選ばれませんでした"})
        self.assertTrue(self.host.quiescent())

    def test_a_pick_waiting_for_the_user_keeps_its_caller_waiting(self):
        request_id = self.pick()
        self.caller.session.keep_alive(self.caller.session.pending[request_id] + KEEP_ALIVE_SECONDS)
        self.assertEqual(self.caller.replies, [{"id": request_id, "pending": True}])
        self.type_line(self.line.dxf.handle)
        self.assertEqual(self.caller.replies[-1]["result"]["point"], [0, 0, 0])
        self.caller.replies.clear()
        self.caller.session.keep_alive(1e12)
        self.assertEqual(self.caller.replies, [])

    def test_the_question_of_a_caller_that_has_gone_is_dropped(self):
        self.pick()
        other = Caller(self.host)
        utility = other.ref(other.ref(other.application(), "ActiveDocument"), "Utility")
        other_id = other.call(utility, "GetEntity", "もう一つ: ")
        self.prompts.forget_owner(self.caller.session)
        self.assertEqual(self.prompts.prompts[0][0], "もう一つ: ")
        self.type_line(self.text.dxf.handle)
        self.assertEqual(self.caller.replies, [])
        self.assertEqual(other.replies[-1]["id"], other_id)
        self.assertIn("result", other.replies[-1])

    def test_a_script_answers_first_and_without_a_console_the_pick_is_cancelled(self):
        self.prompts.script.extend([self.text.dxf.handle])
        self.prompts.console_open = False
        utility = self.caller.ref(self.document, "Utility")
        reply = self.caller.reply(utility, "GetEntity", "最初: ")
        self.assertEqual(reply["result"]["point"], [1, 2, 0])
        self.assertEqual(self.caller.error(utility, "GetEntity", "次: "), "図形が選ばれませんでした")
        self.assertIn("最初: %s\n" % self.text.dxf.handle, self.console.getvalue())
        self.assertIn("次: (コンソールなし: キャンセル)", self.console.getvalue())


class EraseTest(DrawingWithText):
    def test_an_erased_entity_is_gone_from_the_drawing_and_its_file(self):
        text = self.text_of(self.text)
        handle = self.text.dxf.handle
        self.assertIsNone(self.caller.result(text, "Erase"))
        self.assertEqual(self.caller.result(self.document, "ModelSpaceCount"), 3)
        self.assertEqual(self.caller.error(text, "TextString"), "オブジェクト %s は図面にありません" % handle)
        saved = read_dxf(self.drawing.path)
        self.assertEqual(len(saved.modelspace()), 3)
        self.assertIsNone(saved.entitydb.get(handle))
        entity = self.caller.ref(self.object_of(self.line), "QueryInterface", ENTITY_IID)
        self.assertIsNone(self.caller.result(entity, "Erase"))
        self.assertEqual(self.caller.result(self.document, "ModelSpaceCount"), 2)


class CallerTest(fixtures.HostWithDrawing):
    def test_calls_that_fail_are_the_callers_error(self):
        application = self.caller.application()
        self.assertEqual(self.caller.error(0, "GetActiveObject", "AutoCAD.Application"),
                         "AutoCAD.Application は動いていません")
        self.assertEqual(self.caller.ref(application, "QueryInterface", APPLICATION_IID), application + 1)
        self.assertEqual(self.caller.error(application, "Quit"), "application に Quit はありません")
        self.assertTrue(self.caller.error(application, "HWND", 1).startswith("TypeError: "))
        self.assertEqual(self.caller.error(application, "SendCommand", ["-INSERT"]),
                         "コマンドは文字列で渡してください")
        self.assertEqual(self.caller.error(42, "HWND"), "オブジェクト参照 42 はありません")
        self.assertEqual(self.caller.result(application, "HWND"), commands.MAIN_WINDOW_HANDLE)
        utility = self.caller.ref(self.caller.document(), "Utility")
        self.assertEqual(self.caller.error(utility, "GetEntity", 5), "プロンプトは文字列で渡してください")
        self.assertFalse(self.prompts.waiting())

    def test_a_released_object_is_gone_and_notifications_get_no_reply(self):
        application = self.caller.application()
        self.caller.session.handle(None, application, "Release", [])
        self.caller.session.handle(None, 0, "HWND", [])
        self.assertEqual(self.caller.replies, [])
        self.assertEqual(self.caller.error(application, "HWND"), "オブジェクト参照 %d はありません" % application)
        self.assertEqual(self.caller.ref(0, "GetActiveObject", PROG_ID), application + 1)

    def test_each_caller_has_objects_of_its_own(self):
        other = Caller(self.host)
        mine = self.caller.application()
        self.caller.application()
        self.assertEqual(other.error(mine + 1, "HWND"), "オブジェクト参照 %d はありません" % (mine + 1))

    def test_an_insertion_of_a_fifo_is_refused_at_once(self):
        os.mkfifo(self.path("fifo"))
        error = self.caller.error(self.caller.application(), "SendCommand", "-INSERT *%s 0,0 1 0 " % self.path("fifo"))
        self.assertEqual(error, "挿入できません: %s は FIFO (名前付きパイプ) です. 挿入できるのは通常のファイルだけです"
                         % self.path("fifo"))
        self.assertTrue(self.host.quiescent())     # nothing queued, nobody waits


if __name__ == "__main__":
    unittest.main()
