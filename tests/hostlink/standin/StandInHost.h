#pragma once
// The stand-in host's drawing and command line, without COM: what the
// script sets up, what the automation objects read and change, and the dump
// the tests read back.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rimtext::standin {

// A mistake in the script: the stand-in says so and does not start.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class EntityKind { Text, Line, MText, Polyline };

struct Entity {
    std::int64_t id = 0;
    EntityKind kind = EntityKind::Line;
    std::wstring layer = L"0";
    // TEXT
    std::wstring style = L"Standard";
    std::array<double, 3> insertion{};
    double rotation = 0;  // radians
    double height = 0;
    double width = 1;
    double oblique = 0;  // radians
    std::int32_t flags = 0;
    std::int32_t alignment = 0;  // AcAlignment, 0 to 14
    std::array<double, 3> alignmentPoint{};
    std::wstring string;  // TEXT, MTEXT
    // LINE: two points; POLYLINE: its vertices
    std::vector<std::array<double, 2>> points;
    bool closed = false;
};

struct TextStyle {
    std::wstring name;
    std::wstring typeface;  // empty: a shape font
    bool bold = false;
    bool italic = false;
    std::int32_t charset = 0;
    std::int32_t pitchAndFamily = 0;
};

enum class Interface { Application, Entity, Text };

struct Script {
    std::wstring progId = L"BricscadApp.AcadApplication";
    std::wstring clayer = L"0";
    std::vector<TextStyle> styles;
    std::vector<Entity> entities;
    std::deque<std::optional<std::int64_t>> picks;  // nullopt: cancel
    std::array<double, 2> insertPoint{};
    bool cancelInserts = false;
    int busyPolls = 2;
    int rejectCalls = 0;
    bool refused[3] = {false, false, false};
    std::map<std::wstring, std::wstring> failingMembers;  // member in lower case -> message
    bool icadWindow = false;
};

// Reads the script (UTF-8, a directive a line, fields by TAB, # comments);
// throws ScriptError naming the line. Its directives:
//
//   progid NAME                       the ProgID (BricscadApp.AcadApplication)
//   clayer TEXT                       what GetVariable("CLAYER") gives, as written
//   style NAME TYPEFACE bold|- italic|- [CHARSET PITCHANDFAMILY]
//                                     an empty TYPEFACE is a shape font
//   text ID LAYER STYLE X Y Z ROTATION HEIGHT WIDTH OBLIQUE FLAGS ALIGNMENT AX AY AZ STRING
//                                     angles in radians, ALIGNMENT AutoCAD's 0 to 14
//   line ID LAYER X1 Y1 X2 Y2         mtext ID LAYER STRING
//   pick ID | cancel                  GetEntity's answers in turn; none left is a cancel
//   insert-point X Y                  where an interactive insertion goes
//   cancel-inserts                    every insertion is cancelled
//   busy-polls N                      IsQuiescent false N times after SendCommand (2)
//   reject-calls N                    the next N Invoke calls rejected
//   refuse-interface application|entity|text
//   fail-call MEMBER MESSAGE          the member fails with DISP_E_EXCEPTION, MESSAGE
//   icad-window                       IntelliCAD's window class, with an MDIClient child
Script ReadScript(const std::filesystem::path& file);

class Host {
public:
    Host(Script script, std::filesystem::path dump);

    const Script& script() const { return script_; }

    // Entities of the model space, not erased.
    Entity* Find(std::int64_t id);
    std::int32_t ModelSpaceCount() const;
    const std::vector<TextStyle>& Styles() const { return script_.styles; }

    // The command line: SendCommand queues, IsQuiescent counts the polls
    // and runs what is queued once the host's busy spell is over.
    void SendCommand(const std::wstring& text);
    bool IsQuiescent();

    // The next answer to GetEntity; nullopt is a cancel.
    std::optional<std::int64_t> NextPick(const std::wstring& prompt);
    void Erase(std::int64_t id);

    bool Refuses(Interface what) const { return script_.refused[static_cast<int>(what)]; }
    // The message a member fails with, if the script makes it fail.
    const std::wstring* Failure(const std::wstring& member) const;
    // Whether this Invoke call is to be rejected (counts it).
    bool RejectCall();

    // Objects handed out and alive.
    void ObjectMade();
    void ObjectGone();

    void Log(const std::wstring& text);

    // The dump: first written by Ready, rewritten after every change until
    // Freeze (the host is closing: what it held while it ran stays there).
    void Ready(unsigned long pid);
    void Freeze() { frozen_ = true; }

private:
    void Run(const std::wstring& command);
    void Insert(const std::wstring& path, std::array<double, 2> at, double scale, double degrees);
    void WriteDump();

    Script script_;
    std::filesystem::path dump_;
    std::int64_t nextId_ = 1;
    std::vector<std::int64_t> erased_;
    std::vector<std::wstring> commands_;
    std::vector<std::wstring> prompts_;
    std::vector<std::wstring> logs_;
    std::deque<std::wstring> queued_;
    int pollsLeft_ = 0;
    int liveObjects_ = 0;
    int rejected_ = 0;
    unsigned long pid_ = 0;
    bool ready_ = false;
    bool frozen_ = false;
};

}  // namespace rimtext::standin
