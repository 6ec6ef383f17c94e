// The built plugin as LibreCAD loads it (QPluginLoader), its commands run
// against a recording document: every polyline and line it adds must be
// the one rimtext-cli writes for the same fields, placed where the command
// puts it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPluginLoader>
#include <QSpinBox>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "qc_plugininterface.h"
#include "tests/librecad/RecordingDocument.h"
#include "tests/support/TestSupport.h"

namespace rimtext::test {
namespace {

// An absolute bound in drawing units, applied to each axis. Exact equality cannot be asked for,
// since the expected points come back through the text of a DXF file and are then turned and moved
// in floating point.
constexpr double kTolerance = 1e-6;
constexpr double kPi = 3.14159265358979323846;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Loads the library at the first call and hands every test the same instance, so whatever the
// plugin keeps in memory lasts from one test to the next. The loader owns the instance and is
// static, hence callers must not delete it. If loading fails the process stops at once, because no
// test can run without the plugin.
QC_PluginInterface& Plugin() {
    static QPluginLoader loader(QStringLiteral(RIMTEXT_LIBRECAD_PLUGIN));
    static QC_PluginInterface* plugin = [] {
        QObject* instance = loader.instance();
        if (instance == nullptr) {
            ADD_FAILURE() << "the plugin does not load: " << loader.errorString().toStdString();
            std::abort();
        }
        // The cast gives null for a library that loads but does not implement the interface as
        // this program was built with it; the check after the lambda ends the run in that case.
        return qobject_cast<QC_PluginInterface*>(instance);
    }();
    if (plugin == nullptr) std::abort();
    return *plugin;
}

// The dialog's fields, as the user fills them and as rimtext-cli takes them.
struct Fields {
    // Numbers are kept as the strings a user would type, so that a test can enter "abc" or nothing
    // at all and the dialog and the command line receive the same spelling. Only subdivisions is
    // an integer, because its field is a spin box.
    std::string text{};
    std::string face = "IPAGothic";
    bool bold = false;
    bool italic = false;
    std::string height = "200.0";
    std::string width = "1.0";
    std::string oblique = "0.0";
    int subdivisions = 5;
    bool hatch = false;
    std::string pitch = "2.0";
    bool noOutline = false;
};

// Answers the windows the command opens, one step for each, from a timer
// while the command waits in them. A window that no step is left for is
// noted and closed, so that a test fails rather than hangs.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    // The timer ticks only while an event loop runs, which during a command means inside one of
    // its modal windows. The script therefore has to exist before the command starts, and has to
    // stay alive until it returns.
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }
    std::size_t Answered() const { return next_; }
    const std::vector<std::string>& Unexpected() const { return unexpected_; }

private:
    // Handles at most one window per tick. The "answered" property stays on the window, so that
    // one which is still closing when the next tick comes does not use up a second step.
    void Poll() {
        // The newest window that waits for an answer; the offscreen
        // platform does not always make it the active one.
        QWidget* modal = nullptr;
        // Qt gives the top-level widgets in no promised order. The first waiting window is taken,
        // and a message box replaces it wherever it stands in the list, because a box shown over
        // the dialog has to be answered before the dialog can be.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || !window->isModal() || window->property("answered").toBool()) continue;
            if (modal == nullptr || qobject_cast<QMessageBox*>(window) != nullptr) modal = window;
        }
        if (modal == nullptr) return;
        // Set before the step runs, since a step may itself change the flag: ReadMessage clears it
        // on the window that owns the box.
        modal->setProperty("answered", true);
        if (next_ < steps_.size()) {
            // The index moves on before the step's body runs, so Answered() already counts a step
            // that is still at work.
            steps_[next_++](modal);
            return;
        }
        const auto* box = qobject_cast<QMessageBox*>(modal);
        unexpected_.push_back(modal->windowTitle().toStdString() + ": " + (box ? box->text().toStdString() : ""));
        // Queued, so that Poll has returned before the window closes. Calling the slot by name
        // works for any QDialog, whatever its class.
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<std::string> unexpected_;
    QTimer timer_;
};

// Finds a field at any depth by its object name and type, so the names used here are a contract
// with the plugin's dialog: renaming a field there, or changing its widget class, ends in the
// exception that names it.
template <typename Widget>
Widget& Child(QWidget* dialog, const char* name) {
    Widget* widget = dialog->findChild<Widget*>(QString::fromUtf8(name));
    if (widget == nullptr) throw std::runtime_error(std::string("no field ") + name);
    return *widget;
}

// With withTextAndHeight false these two fields keep what the dialog put there, which is what
// converting an existing TEXT needs. setText bypasses input validators and setEditText takes a
// face that is not in the list, so bad values reach the plugin's own checks.
void Fill(QWidget* dialog, const Fields& fields, bool withTextAndHeight = true) {
    if (withTextAndHeight) {
        Child<QLineEdit>(dialog, "text").setText(QString::fromStdString(fields.text));
        Child<QLineEdit>(dialog, "height").setText(QString::fromStdString(fields.height));
    }
    Child<QComboBox>(dialog, "face").setEditText(QString::fromStdString(fields.face));
    Child<QCheckBox>(dialog, "bold").setChecked(fields.bold);
    Child<QCheckBox>(dialog, "italic").setChecked(fields.italic);
    Child<QLineEdit>(dialog, "widthFactor").setText(QString::fromStdString(fields.width));
    Child<QLineEdit>(dialog, "oblique").setText(QString::fromStdString(fields.oblique));
    Child<QSpinBox>(dialog, "subdivisions").setValue(fields.subdivisions);
    Child<QCheckBox>(dialog, "hatch").setChecked(fields.hatch);
    Child<QCheckBox>(dialog, "noOutline").setChecked(fields.noOutline);
    Child<QLineEdit>(dialog, "pitch").setText(QString::fromStdString(fields.pitch));
}

// The fields are captured by value because the step runs later, from the timer. accept is queued
// since it may open a message box that waits in a loop of its own; that loop must start after Poll
// has returned, not inside it.
ModalScript::Step FillAndAccept(const Fields& fields, bool withTextAndHeight = true) {
    return [fields, withTextAndHeight](QWidget* dialog) {
        Fill(dialog, fields, withTextAndHeight);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

ModalScript::Step Reject() {
    return [](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); };
}

// The string is captured by reference and filled when the step runs, so it must outlive RunEntry.
// A window that is no message box leaves a text with its title, which makes the caller's
// comparison fail with a useful hint.
ModalScript::Step ReadMessage(std::string& text) {
    return [&text](QWidget* modal) {
        const auto* box = qobject_cast<QMessageBox*>(modal);
        text = box ? box->text().toStdString() : "(not a message box: " + modal->windowTitle().toStdString() + ")";
        // The window it came from waits for an answer again.
        if (QWidget* owner = modal->parentWidget()) owner->window()->setProperty("answered", false);
        QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
    };
}

// The dialog as it opens: the text of a field.
ModalScript::Step ReadField(const char* name, std::string& text) {
    // Looks for a line edit first, then for a label, and leaves the string untouched if neither
    // has the name. It does not close the window, so it has to be joined with a step that does.
    return [name, &text](QWidget* dialog) {
        if (auto* edit = dialog->findChild<QLineEdit*>(QString::fromUtf8(name)))
            text = edit->text().toStdString();
        else if (auto* label = dialog->findChild<QLabel*>(QString::fromUtf8(name)))
            text = label->text().toStdString();
    };
}

// A window gets a single step, so reading and answering it must be combined into one. The order
// matters: a field has to be read before FillAndAccept overwrites it.
ModalScript::Step Both(ModalScript::Step first, ModalScript::Step second) {
    return [first, second](QWidget* modal) {
        first(modal);
        second(modal);
    };
}

// Runs one menu entry to its end. execComm returns only after its windows are closed, and the
// script answers them meanwhile. expectedSteps catches a command that opened fewer windows than
// the test has answers for; surplus windows show up in Unexpected().
void RunEntry(RecordingDocument& document, const char* entry, std::vector<ModalScript::Step> steps,
              std::size_t expectedSteps) {
    ModalScript script(std::move(steps));
    QWidget parent;
    Plugin().execComm(&document, &parent, Q(entry));
    EXPECT_EQ(script.Answered(), expectedSteps);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
}

// The options shared by both kinds of run; callers append the text and the output file.
std::vector<std::string> CliArguments(const Fields& fields) {
    std::vector<std::string> argv{test::Cli(),
                                  "--font",
                                  fields.face,
                                  "--height",
                                  fields.height,
                                  "--width",
                                  fields.width,
                                  "--oblique",
                                  fields.oblique,
                                  "--subdivisions",
                                  std::to_string(fields.subdivisions)};
    if (fields.bold) argv.push_back("--bold");
    if (fields.italic) argv.push_back("--italic");
    // The pitch is passed only together with hatching. A case that is meant to provoke a pitch
    // error must therefore set hatch too.
    if (fields.hatch) argv.insert(argv.end(), {"--hatch", "--pitch", fields.pitch});
    if (fields.noOutline) argv.push_back("--no-outline");
    return argv;
}

// What rimtext-cli writes for the fields.
DxfShapes CliShapes(const Fields& fields) {
    TempDir folder;
    std::vector<std::string> argv = CliArguments(fields);
    // The text goes in as a single argument, so spaces in it need no quoting. The file is read
    // before folder goes out of scope.
    argv.insert(argv.end(), {fields.text, "-o", (folder / "cli.dxf").string()});
    const CommandResult result = RunCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return ReadDxfShapes(ReadFileBytes(folder / "cli.dxf"));
}

// rimtext-cli's message for the fields, without its name.
std::string CliMessage(const Fields& fields) {
    TempDir folder;
    std::vector<std::string> argv = CliArguments(fields);
    argv.insert(argv.end(), {fields.text, "-o", (folder / "cli.dxf").string()});
    const CommandResult result = RunCommand(argv);
    // Exit code 1 is the expected outcome here: this helper is for fields that rimtext-cli
    // refuses, whereas CliShapes expects 0.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    std::string message = result.output;
    const std::string prefix = "rimtext-cli: ";
    // rfind with position 0 matches only at the start, so the name is cut off there and nowhere
    // else. "rimtext-cli: X" with a newline at its end becomes "X", which is what a message box
    // would show.
    if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

// Where the command puts the lettering: turned about its origin, moved.
struct Placement {
    double x = 0.0;
    double y = 0.0;
    double degrees = 0.0;
};

// Turns the point counter-clockwise about the lettering's origin first and moves it afterwards.
// For example (10, 0) placed at {100, 50, 90} becomes (0, 10) after the turn and (100, 60) after
// the move; moving first would swing the insertion point as well.
QPointF Placed(const DxfPoint& p, const Placement& at) {
    const double angle = at.degrees * kPi / 180.0;
    return {at.x + p.x * std::cos(angle) - p.y * std::sin(angle), at.y + p.x * std::sin(angle) + p.y * std::cos(angle)};
}

// Compares each axis by itself. A NaN coordinate fails the comparison, so it can never pass as
// near.
bool Near(const QPointF& a, const QPointF& b) {
    return std::fabs(a.x() - b.x()) <= kTolerance && std::fabs(a.y() - b.y()) <= kTolerance;
}

std::string Text(const QPointF& p) { return "(" + NumberText(p.x()) + ", " + NumberText(p.y()) + ")"; }

// The recorded shapes on `layer` are rimtext-cli's, placed.
void ExpectCliShapes(const RecordingDocument& document, const QString& layer, const DxfShapes& cli,
                     const Placement& at) {
    // Only shapes on the given layer are collected, in the order they were added. Shapes on other
    // layers go unnoticed here, so a test that must rule them out has to compare totals itself.
    std::vector<const RecordedPolyline*> polylines;
    for (const RecordedPolyline& polyline : document.polylines)
        if (polyline.layer == layer) polylines.push_back(&polyline);
    std::vector<const RecordedLine*> lines;
    for (const RecordedLine& line : document.lines)
        if (line.layer == layer) lines.push_back(&line);
    // The sizes must agree before the loops index both lists together. A failed ASSERT leaves only
    // this function, and the calling test carries on with its next check.
    ASSERT_EQ(polylines.size(), cli.polylines.size());
    ASSERT_EQ(lines.size(), cli.lines.size());
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        const RecordedPolyline& polyline = *polylines[i];
        EXPECT_TRUE(polyline.closed) << "polyline " << i;
        EXPECT_TRUE(polyline.straight) << "polyline " << i;
        ASSERT_EQ(polyline.points.size(), cli.polylines[i].size()) << "polyline " << i;
        for (std::size_t k = 0; k < polyline.points.size(); ++k) {
            // Vertices are compared index by index, so the same outline begun at another vertex or
            // run the other way round counts as different.
            const QPointF expected = Placed(cli.polylines[i][k], at);
            ASSERT_TRUE(Near(polyline.points[k], expected))
                << "polyline " << i << " vertex " << k << ": " << Text(polyline.points[k]) << " for " << Text(expected);
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QPointF from = Placed(cli.lines[i].from, at);
        const QPointF to = Placed(cli.lines[i].to, at);
        // The direction of a line counts too: one with its ends exchanged fails.
        ASSERT_TRUE(Near(lines[i]->from, from) && Near(lines[i]->to, to))
            << "line " << i << ": " << Text(lines[i]->from) << "-" << Text(lines[i]->to) << " for " << Text(from) << "-"
            << Text(to);
    }
}

// GoogleTest builds a new fixture for each test, so each gets its own configuration folder. That
// keeps saved fields from leaking into the next test and leaves the settings of the user who runs
// the tests alone.
class LibreCadPlugin : public ::testing::Test {
protected:
    // Has to be set before a command runs, since that is when the settings are read and written.
    // The last argument replaces a value already in the environment.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1); }
    std::filesystem::path SettingsFile() const { return config_ / "rimtext/rimtext.ini"; }
    TempDir config_;
};

TEST_F(LibreCadPlugin, OffersItsThreeCommandsInThePluginsMenu) {
    EXPECT_EQ(Plugin().name().toStdString(), "Rimtext");
    const PluginCapabilities capabilities = Plugin().getCapabilities();
    std::vector<std::string> entries;
    for (const PluginMenuLocation& location : capabilities.menuEntryPoints) {
        EXPECT_EQ(location.menuEntryPoint.toStdString(), "plugins_menu");
        entries.push_back(location.menuEntryActionName.toStdString());
    }
    // Compares the whole list, so the order of the entries matters as well as their wording. The
    // other tests pass these same strings to execComm to choose the command.
    EXPECT_EQ(entries,
              (std::vector<std::string>{"袋文字を作成…", "TEXT を袋文字に変換", "図面の TEXT をすべて袋文字に"}));
}

// The name becomes part of the test's name, so it may hold only letters and digits and must be
// unique within its suite.
struct CreateCase {
    const char* name;
    Fields fields;
};

// Without this GoogleTest would print a failing parameter as raw bytes.
void PrintTo(const CreateCase& row, std::ostream* out) { *out << row.name; }

class CreateLettering : public LibreCadPlugin, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateLettering, AddsWhatTheCommandLineToolWritesAtThePickedPointOnTheCurrentLayer) {
    const Fields& fields = GetParam().fields;
    RecordingDocument document;
    document.currentLayer = Q("外形");
    // Away from the origin and different on each axis, so a missing offset or exchanged axes would
    // show: a vertex that rimtext-cli writes at (0, 0) is expected at (1000.5, -250.25).
    document.point = QPointF(1000.5, -250.25);
    RunEntry(document, "袋文字を作成…", {FillAndAccept(fields)}, 1);

    EXPECT_EQ(document.prompts, QStringList{Q("挿入位置を指定 : ")});
    EXPECT_EQ(document.otherAdditions, 0);
    // Guards against an empty success, since two empty sets of shapes would also match. The sum is
    // used because a case may yield only polylines or only lines.
    EXPECT_GT(document.polylines.size() + document.lines.size(), 0u);
    ExpectCliShapes(document, Q("外形"), CliShapes(fields), {1000.5, -250.25, 0.0});
    EXPECT_EQ(document.currentLayer, Q("外形"));
}

// Fields that a case does not name keep the defaults of Fields, on the dialog's side and on the
// command line's alike. The negative height and width check that signs go through unchanged.
INSTANTIATE_TEST_SUITE_P(Fields, CreateLettering,
                         ::testing::Values(CreateCase{"WindowsFaceHollow", {.text = "AutoCAD", .face = "ＭＳ Ｐ明朝"}},
                                           CreateCase{"BoldHatched",
                                                      {.text = "袋文字 Ag",
                                                       .bold = true,
                                                       .height = "50",
                                                       .width = "0.8",
                                                       .oblique = "15",
                                                       .subdivisions = 3,
                                                       .hatch = true,
                                                       .pitch = "3"}},
                                           CreateCase{"TurnedMirroredItalicHatchOnly",
                                                      {.text = "Rimtext",
                                                       .face = "DejaVu Sans",
                                                       .italic = true,
                                                       .height = "-30",
                                                       .width = "-1.5",
                                                       .hatch = true,
                                                       .pitch = "1.5",
                                                       .noOutline = true}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LibreCadPlugin, KeepsTheFieldsInTheSettingsFileForTheNextRun) {
    RecordingDocument first;
    first.point = QPointF(0, 0);
    const Fields fields{.text = "Rim", .height = "12.5", .width = "0.75", .hatch = true, .pitch = "0.5"};
    RunEntry(first, "袋文字を作成…", {FillAndAccept(fields)}, 1);
    const std::string settings = ReadFileBytes(SettingsFile());
    // These strings are the stored format, and each key must be found exactly as spelled here,
    // Haatch included. The search accepts them anywhere in the file, so their order is free.
    for (const char* line :
         {"[Rimkit]", "TextH=12.5", "TextW=0.75", "HatchP=0.5", "Haatch=1", "Text=Rim", "Font=IPAGothic"})
        EXPECT_NE(settings.find(line), std::string::npos) << line << " in\n" << settings;

    RecordingDocument second;
    std::string height;
    std::string text{};
    // Reads both fields and cancels in a single step, because the dialog is one window. The
    // cancelled run must neither ask for a point nor add anything.
    RunEntry(second, "袋文字を作成…", {Both(Both(ReadField("height", height), ReadField("text", text)), Reject())}, 1);
    EXPECT_EQ(height, "12.5");
    EXPECT_EQ(text, "Rim");
    EXPECT_EQ(second.Added(), 0u);
    EXPECT_TRUE(second.prompts.isEmpty());
}

// Each bad field gets the window's message (which rimtext-cli prints as
// well) while the dialog stays open; cancelling it then adds nothing.
struct BadInputCase {
    const char* name;
    Fields fields;
    // The plugin's own words where the command line has its own way: the
    // face is chosen in the dialog, not with --font.
    std::string message{};
};

void PrintTo(const BadInputCase& row, std::ostream* out) { *out << row.name; }

class BadInput : public LibreCadPlugin, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, GetsTheWindowsMessageAndAddsNothing) {
    const Fields& fields = GetParam().fields;
    RecordingDocument document;
    // A point is ready, so if the command got past its input check it could draw, and the test
    // would notice.
    document.point = QPointF(0, 0);
    std::string message;
    // Three answers for two windows: accepting the dialog brings up the message, closing the
    // message makes the dialog wait again, and the last step cancels that same dialog.
    RunEntry(document, "袋文字を作成…", {FillAndAccept(fields), ReadMessage(message), Reject()}, 3);
    EXPECT_EQ(message, GetParam().message.empty() ? CliMessage(fields) : GetParam().message);
    EXPECT_EQ(document.Added(), 0u);
    // No prompt means that the fields are checked before the user is asked for a point. The check
    // after it shows that refused fields are not saved either.
    EXPECT_TRUE(document.prompts.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

// The pitch cases switch hatching on, because otherwise CliArguments would leave the pitch out and
// rimtext-cli would have nothing to refuse. Only the missing face brings its own message; the
// other cases compare with what rimtext-cli prints.
INSTANTIATE_TEST_SUITE_P(Fields, BadInput,
                         ::testing::Values(BadInputCase{"HeightNotANumber", {.text = "A", .height = "abc"}},
                                           BadInputCase{"ObliqueNotANumber", {.text = "A", .oblique = "1-2"}},
                                           BadInputCase{"ZeroPitch", {.text = "A", .hatch = true, .pitch = "0"}},
                                           BadInputCase{"HeightEmpty", {.text = "A", .height = ""}},
                                           BadInputCase{"WidthEmpty", {.text = "A", .width = ""}},
                                           BadInputCase{"ObliqueEmpty", {.text = "A", .oblique = ""}},
                                           BadInputCase{"PitchEmpty", {.text = "A", .hatch = true, .pitch = ""}},
                                           BadInputCase{"FaceNotInstalled",
                                                        {.text = "A", .face = "No Such Face 42"},
                                                        "フォント 'No Such Face 42' はこのコンピュータにありません "
                                                        "(使えるフォントはダイアログの「ﾌｫﾝﾄ」の一覧から選べます)"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ConvertCase {
    const char* name;
    // In degrees for ExpectCliShapes and multiplied by pi/180 for TextData, so 30 becomes about
    // 0.5236.
    double rotationDegrees;
    Fields fields;  // text and height: the TEXT's as drawn
};

void PrintTo(const ConvertCase& row, std::ostream* out) { *out << row.name; }

class ConvertText : public LibreCadPlugin, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertText, ReplacesTheTextByItsLetteringOnItsLayer) {
    const ConvertCase& row = GetParam();
    RecordingDocument document;
    // The drawing's string holds the code %%d, which the dialog must show as a degree sign: "45%%d
    // Rim" has to appear as "45° Rim". rimtext-cli is given the drawn form.
    document.pick = TextData(42, Q("45%%d ") + QString::fromStdString(row.fields.text), 100, 50,
                             std::stod(row.fields.height), row.rotationDegrees * kPi / 180.0, Q("文字"));
    std::string text{};
    std::string height;
    std::string about;
    // What the dialog should hold in the end: the case's fields with the drawn text. Text and
    // height are not typed in, so the comparison of shapes also proves that the command took them
    // from the TEXT.
    Fields typed = row.fields;
    typed.text = "45° " + row.fields.text;
    // The dialog shows the TEXT's string as drawn and its exact height; the
    // user gives what LibreCAD does not report (width factor, face).
    RunEntry(document, "TEXT を袋文字に変換",
             {Both(Both(ReadField("text", text), ReadField("height", height)),
                   Both(ReadField("about", about), FillAndAccept(typed, /*withTextAndHeight=*/false)))},
             1);
    EXPECT_EQ(text, typed.text);
    // Compared as strings, so a height of 10 must appear as "10", without added decimals.
    EXPECT_EQ(height, row.fields.height);
    EXPECT_NE(about.find("文字"), std::string::npos) << about;
    EXPECT_EQ(document.prompts, QStringList{Q("変換する TEXT を選択 : ")});

    ExpectCliShapes(document, Q("文字"), CliShapes(typed), {100, 50, row.rotationDegrees});
    // ExpectCliShapes looks at one layer only; equal totals show that nothing was added on
    // another.
    EXPECT_EQ(document.polylines.size() + document.lines.size(),
              CliShapes(typed).polylines.size() + CliShapes(typed).lines.size());
    EXPECT_EQ(document.removed, std::vector<qulonglong>{42});
    // The lettering goes on the TEXT's layer, yet the document's current layer must be the same
    // afterwards as before.
    EXPECT_EQ(document.currentLayer, Q("0"));
}

// Covers a turn together with a narrowed width, a mirrored width, and a negative height under a
// quarter turn. In the last case a point (1, 0) of the lettering is expected at (100, 51).
INSTANTIATE_TEST_SUITE_P(
    Texts, ConvertText,
    ::testing::Values(
        ConvertCase{"Turned", 30.0, {.text = "Rim", .height = "10", .width = "0.8"}},
        ConvertCase{
            "BackwardsHatched",
            0.0,
            {.text = "Ab", .face = "DejaVu Sans", .height = "2.5", .width = "-1", .hatch = true, .pitch = "0.25"}},
        ConvertCase{"UpsideDownQuarterTurn", 90.0, {.text = "Cd", .height = "-7.25", .oblique = "15"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LibreCadPlugin, APickThatIsNoTextSaysSoAndChangesNothing) {
    RecordingDocument document;
    // An MTEXT is refused like any other entity that is not a TEXT. The message is the first and
    // only window, so no dialog may come before it.
    document.pick = EntityData(7, DPI::MTEXT, Q("0"));
    std::string message;
    RunEntry(document, "TEXT を袋文字に変換", {ReadMessage(message)}, 1);
    EXPECT_EQ(message, "選択した図形は TEXT ではありません");
    EXPECT_EQ(document.Added(), 0u);
    EXPECT_TRUE(document.removed.empty());
}

TEST_F(LibreCadPlugin, NothingPickedEndsQuietly) {
    RecordingDocument document;
    // With no pick set the command must end without opening a window, hence no steps and an
    // expected count of 0.
    RunEntry(document, "TEXT を袋文字に変換", {}, 0);
    EXPECT_EQ(document.Added(), 0u);
    EXPECT_TRUE(document.removed.empty());
}

TEST_F(LibreCadPlugin, ConvertsEveryTextOfTheDrawingAndCountsThem) {
    RecordingDocument document;
    // Entities 1 and 4 are converted. Entity 5 is a TEXT of blanks, which gives no lettering, so
    // it stays and is counted as left alone. Entities 2 and 3 are not TEXT and appear in neither
    // number, which makes the message say 2 and 1.
    document.drawing = {TextData(1, Q("AB"), 0, 0, 5, 0, Q("A")), EntityData(2, DPI::LINE, Q("A")),
                        EntityData(3, DPI::MTEXT, Q("A")), TextData(4, Q("Cd"), 10, 20, 8, kPi / 2, Q("B")),
                        TextData(5, Q("   "), 0, 0, 5, 0, Q("C"))};
    // Text and height are left out because each TEXT supplies its own; FillAndAccept is told not
    // to type them.
    const Fields shared{.face = "IPAGothic", .width = "1.2", .oblique = "10", .subdivisions = 4};
    std::string message;
    RunEntry(document, "図面の TEXT をすべて袋文字に", {FillAndAccept(shared, false), ReadMessage(message)}, 2);
    EXPECT_EQ(message, "TEXT 2 個を袋文字に変換しました (袋文字にならない TEXT 1 個はそのままです)");
    EXPECT_EQ(document.removed, (std::vector<qulonglong>{1, 4}));

    Fields first = shared;
    first.text = "AB";
    first.height = "5";
    ExpectCliShapes(document, Q("A"), CliShapes(first), {0, 0, 0});
    Fields second = shared;
    second.text = "Cd";
    second.height = "8";
    // The TEXT's turn of pi/2 is expected as 90 degrees about its own insertion point (10, 20).
    ExpectCliShapes(document, Q("B"), CliShapes(second), {10, 20, 90});
    EXPECT_EQ(document.currentLayer, Q("0"));
}

TEST_F(LibreCadPlugin, ConvertingEveryTextStopsWholeAtABadPitchForOneText) {
    RecordingDocument document;
    // With a pitch of 0.001 the first TEXT is 5000 pitches high and the second 1e9, and only the
    // second is refused. As the good one comes first, finding nothing added shows that no
    // lettering is drawn until every TEXT has been worked out.
    document.drawing = {TextData(1, Q("AB"), 0, 0, 5, 0, Q("A")), TextData(2, Q("C"), 0, 0, 1e6, 0, Q("A"))};
    const Fields shared{.hatch = true, .pitch = "0.001"};
    std::string message;
    RunEntry(document, "図面の TEXT をすべて袋文字に", {FillAndAccept(shared, false), ReadMessage(message)}, 2);
    // Only the start of the message is fixed: it must name the TEXT that failed, then the pitch
    // field.
    EXPECT_EQ(message.rfind("TEXT 'C': ﾋﾟｯﾁ", 0), 0u) << message;
    EXPECT_EQ(document.Added(), 0u);
    EXPECT_TRUE(document.removed.empty());
}

}  // namespace
}  // namespace rimtext::test

// The platform is chosen before QApplication is built, because Qt reads the variable there; a
// value that is already set is kept. The application object has to exist before any test creates a
// widget and must outlive them all.
int main(int argc, char** argv) {
    // Headless wherever it runs, the listing of the tests included.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt and GoogleTest each take their own options out of argc and argv, so both can share one
    // command line.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
