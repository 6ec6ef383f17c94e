#include "tests/hostlink/standin/StandInHost.h"

#include <windows.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "base/Utf.h"
#include "dxf/DxfTags.h"

namespace rimtext::standin {

namespace {

std::wstring Wide(std::string_view text, UINT codePage = CP_UTF8) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide strings");
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

std::optional<double> Real(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> Integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> ReadBytes(const std::filesystem::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(handle, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) bytes.append(buffer, got);
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    return bytes;
}

std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t tab = line.find('\t', at);
        fields.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) return fields;
        at = tab + 1;
    }
}

class ScriptLine {
public:
    ScriptLine(std::size_t number, std::vector<std::string> fields) : number_(number), fields_(std::move(fields)) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw ScriptError("台本の " + std::to_string(number_) + " 行目 (" + fields_[0] + "): " + what);
    }
    void Expect(std::size_t count) const {
        if (fields_.size() != count)
            Fail("欄は " + std::to_string(count - 1) + " 個のはずが " + std::to_string(fields_.size() - 1) + " 個です");
    }
    std::wstring Text(std::size_t at) const { return Wide(fields_[at]); }
    double Number(std::size_t at) const {
        if (const auto value = Real(fields_[at])) return *value;
        Fail("数値ではありません: \"" + fields_[at] + "\"");
    }
    std::int64_t Whole(std::size_t at) const {
        if (const auto value = Integer(fields_[at])) return *value;
        Fail("整数ではありません: \"" + fields_[at] + "\"");
    }
    const std::string& operator[](std::size_t at) const { return fields_[at]; }
    std::size_t size() const { return fields_.size(); }

private:
    std::size_t number_;
    std::vector<std::string> fields_;
};

bool Flag(const ScriptLine& line, std::size_t at, const char* name) {
    if (line[at] == name) return true;
    if (line[at] == "-") return false;
    line.Fail(std::string("\"") + name + "\" か \"-\" のはずが \"" + line[at] + "\" です");
}

// A command line as a CAD reads it: a blank or a carriage return ends an
// input, except inside double quotes.
std::vector<std::wstring> Tokens(const std::wstring& text) {
    std::vector<std::wstring> tokens;
    std::wstring current;
    bool quoted = false;
    bool started = false;
    for (wchar_t c : text) {
        if (c == L'"') {
            quoted = !quoted;
            started = true;
        } else if (!quoted && (c == L' ' || c == L'\r' || c == L'\n')) {
            if (started) tokens.push_back(current);
            current.clear();
            started = false;
        } else {
            current.push_back(c);
            started = true;
        }
    }
    if (started) tokens.push_back(current);
    return tokens;
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// \r, \n and TAB shown as escapes, so that one dump line stays one line.
std::string Shown(std::wstring_view text) {
    std::string shown;
    for (char c : Utf8(text)) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else
            shown += c;
    }
    return shown;
}

// The code page a DXF file's strings are in: its $DWGCODEPAGE (ANSI_932),
// else UTF-8.
UINT DrawingCodePage(std::string_view name) {
    if (name.size() > 5 && (name.substr(0, 5) == "ANSI_" || name.substr(0, 5) == "ansi_"))
        if (const auto number = Integer(name.substr(5))) return static_cast<UINT>(*number);
    return CP_UTF8;
}

// A layer name in the drawing's code page; bytes that are not UTF-8 in a
// drawing that names none are taken in the system's code page.
std::wstring LayerName(std::string_view bytes, UINT codePage) {
    if (codePage == CP_UTF8 && !bytes.empty() &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0) ==
            0)
        codePage = CP_ACP;
    return Wide(bytes, codePage);
}

struct DrawingEntity {
    bool polyline = false;
    std::string layer = "0";
    std::vector<std::array<double, 2>> points;
    bool closed = false;
};

struct ReadDrawing {
    std::vector<DrawingEntity> entities;
    int skipped = 0;
    UINT codePage = CP_UTF8;
};

// The entities of an R12 ASCII drawing that an insertion carries over:
// POLYLINE with its VERTEX records, LINE; others counted as skipped.
ReadDrawing ReadEntities(std::string_view text) {
    ReadDrawing drawing;
    DxfTagReader reader(text);
    DxfTag tag;
    enum class In { Nothing, Polyline, Vertex, Line, Other } in = In::Nothing;
    std::string section;
    bool sectionName = false;
    bool codePageNext = false;
    DrawingEntity current;
    std::array<double, 4> values{};
    auto finish = [&] {
        if (in == In::Vertex) {
            current.points.push_back({values[0], values[1]});
            in = In::Polyline;
        } else if (in == In::Line) {
            current.points = {{values[0], values[1]}, {values[2], values[3]}};
            drawing.entities.push_back(current);
            in = In::Nothing;
        }
    };
    while (reader.Next(tag)) {
        const std::string_view value = TrimmedDxfValue(tag.value);
        if (tag.code == 0) {
            finish();
            values = {};
            if (value == "SECTION") {
                sectionName = true;
            } else if (value == "ENDSEC") {
                section.clear();
                in = In::Nothing;
            } else if (value == "EOF") {
                break;
            } else if (section != "ENTITIES") {
                continue;
            } else if (value == "POLYLINE") {
                current = {};
                current.polyline = true;
                in = In::Polyline;
            } else if (value == "VERTEX" && in == In::Polyline) {
                in = In::Vertex;
            } else if (value == "SEQEND" && in == In::Polyline) {
                drawing.entities.push_back(current);
                in = In::Nothing;
            } else if (value == "LINE") {
                current = {};
                in = In::Line;
            } else {
                if (value != "VERTEX" && value != "SEQEND") ++drawing.skipped;
                in = In::Other;
            }
            continue;
        }
        if (sectionName && tag.code == 2) {
            section = std::string(value);
            sectionName = false;
            continue;
        }
        if (section == "HEADER") {
            if (tag.code == 9) codePageNext = value == "$DWGCODEPAGE";
            if (tag.code == 3 && codePageNext) drawing.codePage = DrawingCodePage(value);
            continue;
        }
        if (in == In::Polyline || in == In::Line) {
            if (tag.code == 8) current.layer = std::string(tag.value);
            if (tag.code == 70 && in == In::Polyline) current.closed = (DxfIntegerValue(value).value_or(0) & 1) != 0;
        }
        if (in == In::Vertex || in == In::Line) {
            const int slot = tag.code == 10 ? 0 : tag.code == 20 ? 1 : tag.code == 11 ? 2 : tag.code == 21 ? 3 : -1;
            if (slot >= 0) values[static_cast<std::size_t>(slot)] = DxfRealValue(value).value_or(0);
        }
    }
    finish();
    return drawing;
}

}  // namespace

Script ReadScript(const std::filesystem::path& file) {
    const auto bytes = ReadBytes(file);
    if (!bytes) throw ScriptError("台本を読めません: " + Utf8(file.wstring()));
    Script script;
    std::string_view text = *bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (raw.empty() || raw.front() == '#') continue;
        const ScriptLine line(number, Fields(raw));
        const std::string& what = line[0];
        if (what == "progid") {
            line.Expect(2);
            script.progId = line.Text(1);
        } else if (what == "clayer") {
            line.Expect(2);
            script.clayer = line.Text(1);
        } else if (what == "style") {
            if (line.size() != 5 && line.size() != 7) line.Expect(5);
            TextStyle style{line.Text(1), line.Text(2), Flag(line, 3, "bold"), Flag(line, 4, "italic")};
            if (line.size() == 7) {
                style.charset = static_cast<std::int32_t>(line.Whole(5));
                style.pitchAndFamily = static_cast<std::int32_t>(line.Whole(6));
            }
            script.styles.push_back(style);
        } else if (what == "text") {
            line.Expect(17);
            Entity text_{};
            text_.kind = EntityKind::Text;
            text_.id = line.Whole(1);
            text_.layer = line.Text(2);
            text_.style = line.Text(3);
            text_.insertion = {line.Number(4), line.Number(5), line.Number(6)};
            text_.rotation = line.Number(7);
            text_.height = line.Number(8);
            text_.width = line.Number(9);
            text_.oblique = line.Number(10);
            text_.flags = static_cast<std::int32_t>(line.Whole(11));
            text_.alignment = static_cast<std::int32_t>(line.Whole(12));
            text_.alignmentPoint = {line.Number(13), line.Number(14), line.Number(15)};
            text_.string = line.Text(16);
            script.entities.push_back(text_);
        } else if (what == "line") {
            line.Expect(7);
            Entity entity{};
            entity.kind = EntityKind::Line;
            entity.id = line.Whole(1);
            entity.layer = line.Text(2);
            entity.points = {{line.Number(3), line.Number(4)}, {line.Number(5), line.Number(6)}};
            script.entities.push_back(entity);
        } else if (what == "mtext") {
            line.Expect(4);
            Entity entity{};
            entity.kind = EntityKind::MText;
            entity.id = line.Whole(1);
            entity.layer = line.Text(2);
            entity.string = line.Text(3);
            script.entities.push_back(entity);
        } else if (what == "pick") {
            line.Expect(2);
            if (line[1] == "cancel")
                script.picks.push_back(std::nullopt);
            else
                script.picks.push_back(line.Whole(1));
        } else if (what == "insert-point") {
            line.Expect(3);
            script.insertPoint = {line.Number(1), line.Number(2)};
        } else if (what == "cancel-inserts") {
            line.Expect(1);
            script.cancelInserts = true;
        } else if (what == "busy-polls") {
            line.Expect(2);
            script.busyPolls = static_cast<int>(line.Whole(1));
        } else if (what == "reject-calls") {
            line.Expect(2);
            script.rejectCalls = static_cast<int>(line.Whole(1));
        } else if (what == "refuse-interface") {
            line.Expect(2);
            const std::string& name = line[1];
            if (name == "application")
                script.refused[static_cast<int>(Interface::Application)] = true;
            else if (name == "entity")
                script.refused[static_cast<int>(Interface::Entity)] = true;
            else if (name == "text")
                script.refused[static_cast<int>(Interface::Text)] = true;
            else
                line.Fail("application, entity, text のどれでもありません: \"" + name + "\"");
        } else if (what == "fail-call") {
            line.Expect(3);
            script.failingMembers[Lower(line.Text(1))] = line.Text(2);
        } else if (what == "icad-window") {
            line.Expect(1);
            script.icadWindow = true;
        } else {
            line.Fail("知らない指示です");
        }
    }
    return script;
}

Host::Host(Script script, std::filesystem::path dump) : script_(std::move(script)), dump_(std::move(dump)) {
    for (const Entity& entity : script_.entities) nextId_ = std::max(nextId_, entity.id + 1);
}

Entity* Host::Find(std::int64_t id) {
    for (Entity& entity : script_.entities)
        if (entity.id == id) return &entity;
    return nullptr;
}

std::int32_t Host::ModelSpaceCount() const { return static_cast<std::int32_t>(script_.entities.size()); }

void Host::SendCommand(const std::wstring& text) {
    commands_.push_back(text);
    queued_.push_back(text);
    pollsLeft_ = script_.busyPolls;
    if (pollsLeft_ <= 0) {
        while (!queued_.empty()) {
            const std::wstring command = queued_.front();
            queued_.pop_front();
            Run(command);
        }
    }
    WriteDump();
}

bool Host::IsQuiescent() {
    if (queued_.empty()) return true;
    // The command is still running for this poll; it has done its work by
    // the time the host answers that it is idle.
    if (--pollsLeft_ <= 0) {
        while (!queued_.empty()) {
            const std::wstring command = queued_.front();
            queued_.pop_front();
            Run(command);
        }
        WriteDump();
    }
    return false;
}

void Host::Run(const std::wstring& command) {
    const std::vector<std::wstring> tokens = Tokens(command);
    std::wstring name = tokens.empty() ? std::wstring() : tokens[0];
    while (!name.empty() && name.front() == L'_') name.erase(0, 1);
    if (Lower(name) != L"-insert" || tokens.size() < 2 || tokens[1].empty() || tokens[1][0] != L'*') {
        Log(L"コマンドを無視しました: " + command);
        return;
    }
    const std::wstring path = tokens[1].substr(1);
    std::optional<double> scale;
    std::optional<double> degrees;
    std::optional<std::array<double, 2>> point;
    auto number = [&](std::size_t at) -> std::optional<double> {
        if (at >= tokens.size()) return std::nullopt;
        return Real(Utf8(tokens[at]));
    };
    bool bad = false;
    for (std::size_t at = 2; at < tokens.size() && !bad; ++at) {
        const std::wstring option = Lower(tokens[at]);
        if (option == L"s" && !point) {
            scale = number(++at);
            bad = !scale;
        } else if (option == L"r" && !point) {
            degrees = number(++at);
            bad = !degrees;
        } else if (!point) {
            const std::size_t comma = tokens[at].find(L',');
            const auto x = comma == std::wstring::npos ? std::nullopt : Real(Utf8(tokens[at].substr(0, comma)));
            const auto y = comma == std::wstring::npos ? std::nullopt : Real(Utf8(tokens[at].substr(comma + 1)));
            bad = !x || !y;
            if (!bad) point = std::array<double, 2>{*x, *y};
        } else if (!scale) {
            scale = number(at);
            bad = !scale;
        } else if (!degrees) {
            degrees = number(at);
            bad = !degrees;
        } else {
            bad = true;
        }
    }
    if (bad) {
        Log(L"挿入の入力を読めません; 何も挿入しません: " + command);
        return;
    }
    if (script_.cancelInserts) {
        Log(L"挿入を取り消しました: " + path);
        return;
    }
    // Interactive: the user shows the point.
    Insert(path, point.value_or(script_.insertPoint), scale.value_or(1), degrees.value_or(0));
}

void Host::Insert(const std::wstring& path, std::array<double, 2> at, double scale, double degrees) {
    const auto bytes = ReadBytes(path);
    if (!bytes) {
        Log(L"ファイルを読めません; 何も挿入しません: " + path);
        return;
    }
    ReadDrawing drawing;
    try {
        CheckAsciiDxf(*bytes, Utf8(path));
        drawing = ReadEntities(*bytes);
    } catch (const std::exception& error) {
        Log(L"ファイルを読めません; 何も挿入しません: " + path + L": " + Wide(error.what()));
        return;
    }
    const double angle = degrees * std::numbers::pi / 180;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (const DrawingEntity& read : drawing.entities) {
        Entity entity{};
        entity.id = nextId_++;
        entity.kind = read.polyline ? EntityKind::Polyline : EntityKind::Line;
        entity.layer = LayerName(read.layer, drawing.codePage);
        entity.closed = read.closed;
        for (const auto& p : read.points) {
            const double x = p[0] * scale;
            const double y = p[1] * scale;
            entity.points.push_back({x * c - y * s + at[0], x * s + y * c + at[1]});
        }
        script_.entities.push_back(entity);
    }
    Log(L"挿入しました: " + path + L": " + std::to_wstring(drawing.entities.size()) + L" 図形" +
        (drawing.skipped > 0 ? L", 扱えない " + std::to_wstring(drawing.skipped) + L" 図形は省きました" : L""));
}

std::optional<std::int64_t> Host::NextPick(const std::wstring& prompt) {
    prompts_.push_back(prompt);
    std::optional<std::int64_t> pick;
    if (!script_.picks.empty()) {
        pick = script_.picks.front();
        script_.picks.pop_front();
    }
    WriteDump();
    return pick;
}

void Host::Erase(std::int64_t id) {
    std::erase_if(script_.entities, [id](const Entity& entity) { return entity.id == id; });
    erased_.push_back(id);
    WriteDump();
}

const std::wstring* Host::Failure(const std::wstring& member) const {
    const auto found = script_.failingMembers.find(Lower(member));
    return found == script_.failingMembers.end() ? nullptr : &found->second;
}

bool Host::RejectCall() {
    if (script_.rejectCalls <= 0) return false;
    --script_.rejectCalls;
    ++rejected_;
    WriteDump();
    return true;
}

void Host::ObjectMade() {
    ++liveObjects_;
    WriteDump();
}

void Host::ObjectGone() {
    --liveObjects_;
    WriteDump();
}

void Host::Log(const std::wstring& text) {
    logs_.push_back(text);
    WriteDump();
}

void Host::Ready(unsigned long pid) {
    pid_ = pid;
    ready_ = true;
    WriteDump();
}

void Host::WriteDump() {
    if (!ready_ || frozen_) return;
    std::string text = "ready\t" + std::to_string(pid_) + "\n";
    for (const auto& command : commands_) text += "command\t" + Shown(command) + "\n";
    for (const auto& prompt : prompts_) text += "prompt\t" + Shown(prompt) + "\n";
    for (const Entity& entity : script_.entities) {
        text += "entity\t" + std::to_string(entity.id) + "\t";
        switch (entity.kind) {
        case EntityKind::Text:
            text += "AcDbText\t" + Shown(entity.layer) + "\t" + Shown(entity.style);
            for (double value : entity.insertion) text += "\t" + Number(value);
            for (double value : {entity.rotation, entity.height, entity.width, entity.oblique})
                text += "\t" + Number(value);
            text += "\t" + std::to_string(entity.flags) + "\t" + std::to_string(entity.alignment);
            for (double value : entity.alignmentPoint) text += "\t" + Number(value);
            text += "\t" + Shown(entity.string);
            break;
        case EntityKind::MText:
            text += "AcDbMText\t" + Shown(entity.layer) + "\t" + Shown(entity.string);
            break;
        case EntityKind::Line:
            text += "AcDbLine\t" + Shown(entity.layer);
            for (const auto& p : entity.points) text += "\t" + Number(p[0]) + "\t" + Number(p[1]);
            break;
        case EntityKind::Polyline:
            text += "AcDbPolyline\t" + Shown(entity.layer) + (entity.closed ? "\tclosed\t" : "\topen\t") +
                    std::to_string(entity.points.size());
            for (const auto& p : entity.points) text += "\t" + Number(p[0]) + "\t" + Number(p[1]);
            break;
        }
        text += "\n";
    }
    for (std::int64_t id : erased_) text += "erased\t" + std::to_string(id) + "\n";
    for (const auto& log : logs_) text += "log\t" + Shown(log) + "\n";
    text += "live-objects\t" + std::to_string(liveObjects_) + "\n";
    text += "rejected\t" + std::to_string(rejected_) + "\n";

    // Written beside it and moved over, so that a reader never sees half.
    std::filesystem::path temporary = dump_;
    temporary += L".tmp";
    HANDLE handle =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    const bool ok = WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size();
    CloseHandle(handle);
    if (!ok) return;
    // A reader that holds the dump open without FILE_SHARE_DELETE keeps it
    // from being replaced for a moment.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (MoveFileExW(temporary.c_str(), dump_.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
        Sleep(2);
    }
}

}  // namespace rimtext::standin
