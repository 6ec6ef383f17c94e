"""The host's automation objects and what they do to the drawing: the
application, its document, utility, state, entities, TEXT and text styles,
and the drawing's command line (-INSERT of a file, exploded) and pick.

A Session is one caller's table of objects and its calls; every caller
shares the one Host, its drawing and its command line. Questions the host
asks its user go to a prompter (server.Prompts: the --script lines, then
the console)."""

import collections
import math
import os
import stat
import sys
import time

from ezdxf.math import Matrix44, Vec3

from .drawing import NotAFile, describe_path, read_dxf_bytes, read_plain_lettering_bytes, read_regular_file
from .protocol import DEFERRED, KEEP_ALIVE_SECONDS, HostFault, ObjectTable, failure_text
from .registration import PROG_ID

APPLICATION_IID = "{D48F17B7-773E-4238-A6C6-B2BBEBAA9A1E}"
ENTITY_IID = "{FFE64704-CEBD-4C88-A867-E7C821AFE488}"
TEXT_IID = "{9CD7E38D-0003-410D-B6DF-DE36FD190850}"
MAIN_WINDOW_HANDLE = 0x000A0B2C
PICK_LIST_LIMIT = 50

CLASS_NAMES = {
    "TEXT": "AcDbText",
    "MTEXT": "AcDbMText",
    "LINE": "AcDbLine",
    "CIRCLE": "AcDbCircle",
    "ARC": "AcDbArc",
    "POINT": "AcDbPoint",
    "LWPOLYLINE": "AcDbPolyline",
    "INSERT": "AcDbBlockReference",
    "HATCH": "AcDbHatch",
    "ATTDEF": "AcDbAttributeDefinition",
    "ELLIPSE": "AcDbEllipse",
    "SPLINE": "AcDbSpline",
    "SOLID": "AcDbTrace",
    "3DFACE": "AcDbFace",
    "DIMENSION": "AcDbRotatedDimension",
}


def console(text="", end="\n"):
    """A line on the host's console (its standard output)."""
    sys.stdout.write(text + end)
    sys.stdout.flush()


def class_name(entity):
    kind = entity.dxftype()
    if kind == "POLYLINE":
        return "AcDb3dPolyline" if entity.is_3d_polyline else "AcDb2dPolyline"
    return CLASS_NAMES.get(kind, "AcDb" + kind.title())


def picked_point(entity):
    for name in ("insert", "start", "center", "location"):
        if entity.dxf.is_supported(name) and entity.dxf.hasattr(name):
            return Vec3(entity.dxf.get(name))
    return Vec3()


def style_font(style):
    """The style's TrueType face, bold and italic; no face for shape fonts."""
    family, italic, bold = style.get_extended_font_data()
    font = (style.dxf.get("font", "") or "").strip()
    flags = 0
    if style.has_xdata("ACAD"):
        for code, value in style.get_xdata("ACAD"):
            if code == 1071:
                flags = int(value)
    if not family and font.lower().endswith((".ttf", ".ttc", ".otf")):
        # A style that names only its font file: the file name stands for
        # the face, as the lookup resolves it to that file's family.
        family = os.path.basename(font)
    if font.lower().endswith(".shx") or not family:
        return {"typeface": "", "bold": False, "italic": False, "charset": 0,
                "pitchAndFamily": 0}
    return {"typeface": family, "bold": bool(bold), "italic": bool(italic),
            "charset": (flags >> 8) & 0xFF, "pitchAndFamily": flags & 0xFF}


# The command line of the drawing

def tokenize(text):
    """Input as a CAD command line reads it: a blank or a carriage return
    ends an input, except inside double quotes."""
    tokens, current, quoted, started = [], [], False, False
    for ch in text:
        if ch == '"':
            quoted = not quoted
            started = True
        elif not quoted and ch in " \r\n":
            if started:
                tokens.append("".join(current))
            current, started = [], False
        else:
            current.append(ch)
            started = True
    if started:
        tokens.append("".join(current))
    return tokens


class Cancel(Exception):
    pass


def check_inserted_files(text):
    """Refuses, as the caller's error, a command text that would insert
    something other than a regular file: reading a FIFO would hold the host
    and every other caller until someone writes to it."""
    tokens = tokenize(text)
    for at, token in enumerate(tokens[:-1]):
        if token.upper().lstrip("_") in ("-INSERT", "INSERT") and tokens[at + 1].startswith("*"):
            path = tokens[at + 1][1:]
            try:
                info = os.stat(path)
            except OSError:
                continue  # the command itself says it cannot read the file
            if not stat.S_ISREG(info.st_mode):
                raise HostFault("挿入できません: %s. 挿入できるのは通常のファイルだけです" % describe_path(path))


def parse_real(text):
    try:
        value = float(text)
    except ValueError:
        raise Cancel("数値ではありません: %r" % text)
    if not math.isfinite(value):
        raise Cancel("数値ではありません: %r" % text)
    return value


def parse_point(text):
    parts = text.split(",")
    if len(parts) not in (2, 3):
        raise Cancel("点ではありません: %r" % text)
    values = [parse_real(p) for p in parts]
    return Vec3(values[0], values[1], values[2] if len(values) == 3 else 0.0)


def copy_transformed(entity, target, m, layer):
    """Adds `entity` of another drawing to `target` through the matrix;
    returns the new entity, or None for a kind that this host does not
    carry over."""
    kind = entity.dxftype()
    attribs = {"layer": layer}
    if entity.dxf.hasattr("color"):
        attribs["color"] = entity.dxf.color
    if kind == "LINE":
        return target.add_line(m.transform(entity.dxf.start), m.transform(entity.dxf.end),
                               dxfattribs=attribs)
    if kind == "POLYLINE":
        points = [m.transform(p) for p in entity.points()]
        if entity.is_3d_polyline:
            return target.add_polyline3d(points, close=entity.is_closed, dxfattribs=attribs)
        return target.add_polyline2d(points, close=entity.is_closed, dxfattribs=attribs)
    if kind in ("LWPOLYLINE", "CIRCLE", "ARC", "POINT"):
        copy = entity.copy()
        copy.dxf.layer = attribs["layer"]
        copy.transform(m)
        target.add_entity(copy)
        return copy
    return None




class Host:
    """What every caller shares: the drawing and its command line. Command
    texts queue up as input; the running command (a generator) takes one
    input at a time and asks the prompter when the input runs out."""

    def __init__(self, drawing, prompts, cancel_inserts=False):
        self.drawing = drawing
        self.prompts = prompts
        self.cancel_inserts = cancel_inserts
        self.tokens = collections.deque()
        self.command = None                  # the running command (a generator)
        self.command_prompt = None
        self.command_waits = False

    # -- idle flag --------------------------------------------------------
    def quiescent(self):
        return self.command is None and not self.tokens and not self.prompts.waiting()

    def ask(self, text, answer, owner=None):
        self.prompts.ask(text, answer, owner)

    # -- commands ---------------------------------------------------------
    def send_command(self, text):
        # Command-text input is echoed as the console shows it; console
        # input is already on the screen.
        self.tokens.extend((token, True) for token in tokenize(text))

    def run_commands(self):
        """Feeds queued input to the running command, starts the next one,
        and asks the console when the input runs out."""
        while True:
            if self.command is None:
                if not self.tokens:
                    return
                name, _echo = self.tokens.popleft()
                console("コマンド: " + name)
                if name.upper().lstrip("_") in ("-INSERT", "INSERT"):
                    self.command = self.insert_command()
                    self.step(None)
                else:
                    console('未知のコマンド "%s". 図面は変わりません.' % name)
                    self.tokens.clear()
                continue
            if self.command_waits:
                return
            if not self.tokens:
                self.command_waits = True
                self.ask(self.command_prompt, self.console_answer)
                return
            token, echo = self.tokens.popleft()
            if echo:
                console(self.command_prompt + token)
            self.step(token)

    def console_answer(self, line):
        self.command_waits = False
        if not line.strip():
            self.cancel_command("*キャンセル*")
        else:
            self.tokens.extendleft((token, False) for token in reversed(tokenize(line)))
        self.run_commands()

    def step(self, value):
        try:
            self.command_prompt = self.command.send(value)
        except StopIteration:
            self.command = None
        except Cancel as cancel:
            self.cancel_command(str(cancel))
        except Exception as error:  # noqa: BLE001 - the host keeps running
            self.cancel_command("%s: %s" % (type(error).__name__, error))

    def cancel_command(self, message):
        console(message + " コマンドを取り消しました; 図面は変わりません.")
        self.command = None
        self.command_waits = False
        self.tokens.clear()

    def insert_command(self):
        name = yield "ブロック名またはファイル名: "
        if self.cancel_inserts:
            raise Cancel("*キャンセル* (--cancel-inserts)")
        if not name.startswith("*"):
            raise Cancel("この代用ホストは分解挿入 (*ファイル名) だけを扱います: %r" % name)
        path = name[1:]
        try:
            data = read_regular_file(path)
        except NotAFile as refusal:
            raise Cancel("挿入できません: %s. 挿入できるのは通常のファイルだけです" % refusal)
        try:
            source = read_plain_lettering_bytes(data) or read_dxf_bytes(data)
        except Exception as error:  # noqa: BLE001 - any unreadable file
            raise Cancel("ファイル %s を読めません: %s" % (path, error))
        scale = rotation = None
        while True:
            token = yield "挿入位置を指定 または [尺度(S)/回転(R)]: "
            option = token.upper()
            if option in ("S", "SCALE"):
                scale = parse_real((yield "尺度: "))
            elif option in ("R", "ROTATE"):
                rotation = parse_real((yield "回転角度: "))
            else:
                point = parse_point(token)
                break
        if scale is None:
            scale = parse_real((yield "尺度 <1>: "))
        if rotation is None:
            rotation = parse_real((yield "回転角度 <0>: "))
        self.insert_exploded(path, source, point, scale, rotation)

    def insert_exploded(self, path, source, point, scale, rotation):
        base = Vec3(source.header.get("$INSBASE", (0, 0, 0)))
        m = Matrix44.chain(Matrix44.translate(-base.x, -base.y, -base.z),
                           Matrix44.scale(scale, scale, scale),
                           Matrix44.z_rotate(math.radians(rotation)),
                           Matrix44.translate(point.x, point.y, point.z))
        # All or nothing: an insertion that fails half way (a layer name
        # the drawing refuses) takes back what it added, so that no later
        # save writes half of it.
        copies, new_layers, skipped = [], [], 0
        try:
            for entity in source.modelspace():
                layer = entity.dxf.get("layer", "0")
                if layer not in self.drawing.doc.layers:
                    self.drawing.doc.layers.add(layer)
                    new_layers.append(layer)
                copy = copy_transformed(entity, self.drawing.msp, m, layer)
                if copy is None:
                    skipped += 1
                else:
                    copies.append(copy)
        except Exception:
            for copy in copies:
                self.drawing.msp.delete_entity(copy)
            for layer in new_layers:
                self.drawing.doc.layers.remove(layer)
            raise
        console("%s を %d 図形として挿入しました (位置 %g,%g 尺度 %g 回転 %g)%s"
                % (os.path.basename(path), len(copies), point.x, point.y, scale, rotation,
                   "; %d 図形は扱えないため省きました" % skipped if skipped else ""))
        self.save_drawing()

    def save_drawing(self):
        try:
            self.drawing.save()
        except Exception as error:  # noqa: BLE001 - the console must hear of it
            console("図面を書き込めません: %s (前の版はそのままです)" % error)

    # -- picking ------------------------------------------------------------
    def pick_listing(self):
        entities = list(self.drawing.msp)
        lines = []
        for number, entity in enumerate(entities[:PICK_LIST_LIMIT], start=1):
            what = entity.dxftype()
            if what in ("TEXT", "MTEXT"):
                what += " " + repr(entity.plain_text() if what == "MTEXT" else entity.dxf.text)
            lines.append("  %d: #%s %s 画層 %s" % (number, entity.dxf.handle, what,
                                                    entity.dxf.get("layer", "0")))
        if len(entities) > PICK_LIST_LIMIT:
            lines.append("  ... ほか %d 図形 (ハンドルで答えてください)" % (len(entities) - PICK_LIST_LIMIT))
        return entities, lines

    def resolve_pick(self, answer, entities):
        answer = answer.strip()
        if not answer:
            return None
        handle = answer.lstrip("#").upper()
        entity = self.drawing.doc.entitydb.get(handle)
        if entity is not None and entity.is_alive and entity.dxf.owner == self.drawing.msp.layout_key:
            return entity
        if answer.isdigit() and 1 <= int(answer) <= min(len(entities), PICK_LIST_LIMIT):
            return entities[int(answer) - 1]
        console("%s という図形はありません" % answer)
        return None


class Session:
    """One caller's automation objects and their calls. `send` takes a
    message for the caller: a reply now, or later for a call that waits
    for the user (DEFERRED)."""

    def __init__(self, host, send):
        self.host = host
        self.send = send
        self.objects = ObjectTable()
        self.pending = {}   # request id -> time of the last keep-alive

    def new_ref(self, kind, value=None):
        return self.objects.new_ref(kind, value)

    def handle(self, request_id, ref, call, args):
        """Answers one request (protocol.parse_request's parts); a failing
        call is the caller's error, never the host's end."""
        if call == "Release":
            self.objects.release(ref)
            return
        if request_id is None:
            return
        try:
            kind, value = self.objects.get(ref)
            result = self.dispatch(request_id, kind, value, call, args)
        except HostFault as fault:
            self.send({"id": request_id, "error": str(fault)})
            return
        except Exception as error:  # noqa: BLE001 - a failing call, not a dead host
            self.send({"id": request_id, "error": failure_text(error)})
            return
        if result is not DEFERRED:
            self.send({"id": request_id, "result": result})

    # -- the calls ----------------------------------------------------------
    def dispatch(self, request_id, kind, value, call, args):
        method = getattr(self, "%s_%s" % (kind, call), None)
        if method is None:
            raise HostFault("%s に %s はありません" % (kind, call))
        if kind == "utility" and call == "GetEntity":
            return method(request_id, *args)
        return method(value, *args)

    def class_GetActiveObject(self, _value, prog_id):
        if prog_id != PROG_ID:
            raise HostFault("%s は動いていません" % prog_id)
        return self.new_ref("application")

    def application_QueryInterface(self, _value, iid):
        if iid != APPLICATION_IID:
            raise HostFault("E_NOINTERFACE: %s" % iid)
        return self.new_ref("application")

    def application_ActiveDocument(self, _value):
        return self.new_ref("document")

    def application_HWND(self, _value):
        return MAIN_WINDOW_HANDLE

    def application_SendCommand(self, _value, text):
        if not isinstance(text, str):
            raise HostFault("コマンドは文字列で渡してください")
        check_inserted_files(text)
        self.host.send_command(text)
        return None

    def application_GetAcadState(self, _value):
        return self.new_ref("state")

    def state_IsQuiescent(self, _value):
        return self.host.quiescent()

    def document_GetVariable(self, _value, name):
        if not isinstance(name, str) or name.upper() != "CLAYER":
            raise HostFault("システム変数 %r はありません" % (name,))
        return self.host.drawing.current_layer()

    def document_ObjectIdToObject(self, _value, object_id):
        if type(object_id) is not int or object_id <= 0:
            raise HostFault("オブジェクト ID ではありません: %r" % (object_id,))
        handle = "%X" % object_id
        self.host.drawing.entity(handle)
        return self.new_ref("object", handle)

    def document_ModelSpaceCount(self, _value):
        return len(self.host.drawing.msp)

    def document_Utility(self, _value):
        return self.new_ref("utility")

    def document_TextStyles(self, _value):
        return self.new_ref("styles")

    def utility_GetEntity(self, request_id, prompt):
        if not isinstance(prompt, str):
            raise HostFault("プロンプトは文字列で渡してください")
        entities, lines = self.host.pick_listing()
        console("図形を選んでください (番号, またはハンドル; 空行でキャンセル):")
        for line in lines:
            console(line)
        self.pending[request_id] = time.monotonic()

        def answer(line):
            self.pending.pop(request_id, None)
            entity = self.host.resolve_pick(line, entities)
            if entity is None:
                self.send({"id": request_id, "error": "図形が選ばれませんでした"})
                return
            point = list(picked_point(entity))
            try:
                picked = self.new_ref("object", entity.dxf.handle)
            except HostFault as fault:
                self.send({"id": request_id, "error": str(fault)})
                return
            self.send({"id": request_id, "result": {"entity": picked, "point": point}})

        self.host.ask(prompt, answer, owner=self)
        return DEFERRED

    # The pick and the lookup by id hand out the object itself; it is asked
    # for the interface the caller needs.
    def object_QueryInterface(self, handle, iid):
        return self.entity_QueryInterface(handle, iid)

    def entity_ObjectName(self, handle):
        return class_name(self.host.drawing.entity(handle))

    def entity_QueryInterface(self, handle, iid):
        entity = self.host.drawing.entity(handle)
        if iid == ENTITY_IID or (iid == TEXT_IID and entity.dxftype() == "TEXT"):
            return self.new_ref("text" if iid == TEXT_IID else "entity", handle)
        raise HostFault("E_NOINTERFACE: %s" % iid)

    def entity_Erase(self, handle):
        entity = self.host.drawing.entity(handle)
        self.host.drawing.msp.delete_entity(entity)
        console("図形 #%s を削除しました" % handle)
        self.host.save_drawing()
        return None

    def text(self, handle):
        return self.host.drawing.entity(handle)

    def text_ObjectID(self, handle):
        return int(self.text(handle).dxf.handle, 16)

    def text_ObjectName(self, handle):
        return class_name(self.text(handle))

    def text_Erase(self, handle):
        return self.entity_Erase(handle)

    def text_StyleName(self, handle):
        return self.text(handle).dxf.get("style", "Standard")

    def text_Layer(self, handle):
        return self.text(handle).dxf.get("layer", "0")

    def text_InsertionPoint(self, handle):
        return list(Vec3(self.text(handle).dxf.get("insert", (0, 0, 0))))

    def text_Rotation(self, handle):
        return math.radians(self.text(handle).dxf.get("rotation", 0.0))

    def text_Height(self, handle):
        return self.text(handle).dxf.get("height", 2.5)

    def text_ScaleFactor(self, handle):
        return self.text(handle).dxf.get("width", 1.0)

    def text_ObliqueAngle(self, handle):
        return math.radians(self.text(handle).dxf.get("oblique", 0.0))

    def text_TextString(self, handle):
        return self.text(handle).dxf.get("text", "")

    def text_TextGenerationFlag(self, handle):
        return int(self.text(handle).dxf.get("text_generation_flag", 0))

    def text_Alignment(self, handle):
        """Horizontal (DXF group 72) and vertical (group 73) alignment."""
        text = self.text(handle)
        return {"horizontal": int(text.dxf.get("halign", 0)), "vertical": int(text.dxf.get("valign", 0))}

    def text_TextAlignmentPoint(self, handle):
        text = self.text(handle)
        return list(Vec3(text.dxf.get("align_point", text.dxf.get("insert", (0, 0, 0)))))

    def text_Normal(self, handle):
        return list(Vec3(self.text(handle).dxf.get("extrusion", (0, 0, 1))))

    def styles_Count(self, _value):
        return len(self.host.drawing.text_styles())

    def styles_Item(self, _value, index):
        styles = self.host.drawing.text_styles()
        if type(index) is not int or not 0 <= index < len(styles):
            raise HostFault("文字スタイルの番号 %r は範囲外です" % (index,))
        return self.new_ref("style", styles[index].dxf.name)

    def style(self, name):
        for style in self.host.drawing.text_styles():
            if style.dxf.name == name:
                return style
        raise HostFault("文字スタイル %s はありません" % name)

    def style_Name(self, name):
        return self.style(name).dxf.name

    def style_GetFont(self, name):
        return style_font(self.style(name))

    def keep_alive(self, now):
        for request_id, last in list(self.pending.items()):
            if now - last >= KEEP_ALIVE_SECONDS:
                self.pending[request_id] = now
                self.send({"id": request_id, "pending": True})
