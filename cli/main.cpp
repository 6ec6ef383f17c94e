// rimtext-cli: the Create command of the window in DXF mode, from the
// command line. Numbers always use a full stop. With --cad it works in CAD
// mode against the running host CAD, and --convert runs the TEXT
// conversion, so CAD mode can be scripted without the window. Each system's
// entry point (LinuxMain.cpp, WindowsMain.cpp) hands the arguments over in
// UTF-8.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/Utf.h"
#include "base/UserError.h"
#include "cli/CommandLine.h"
#include "platform/fonts/GlyphFont.h"

namespace {

using rimtext::cli::ChosenFormat;
using rimtext::cli::Options;

// The faces --font takes: the Windows faces of the alias file first (where
// the system has one), with the face each stands for, then every installed
// face and style once, with the file it comes from where the system names
// it.
int ListFonts() {
    for (const rimtext::FontAlias& alias : rimtext::ListFontAliases())
        std::cout << alias.face << "\t→ " << (alias.family.empty() ? "(インストールされていません)" : alias.family)
                  << "\n";
    for (const rimtext::FontFaceEntry& face : rimtext::ListFontFaces()) {
        // A face and style from several files (a link, another format or
        // package of the same face) is listed once, with the file a run of
        // that face takes.
        if (!face.used) continue;
        std::cout << face.family << "\t" << face.style;
        if (!face.file.empty()) std::cout << "\t" << rimtext::Utf8OfPath(face.file);
        if (face.faceIndex != 0) std::cout << " (" << face.faceIndex << ")";
        std::cout << "\n";
    }
    return 0;
}

// CLI11's own complaints, in the tool's language. Its texts are
// "NAME: detail" with an English detail; the tool keeps the name.
std::string UsageMessage(const CLI::Error& error) {
    const std::string what = error.what();
    const std::size_t colon = what.find(": ");
    const std::string name = colon == std::string::npos ? std::string() : what.substr(0, colon);
    const std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) return "知らない引数があります: " + detail;
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        if (detail.find("At Most") != std::string::npos) return name + " は 1 回だけ指定できます";
        if (detail.find("missing") != std::string::npos) return name + " の値がありません";
        return name + " の値の数が合いません";
    }
    // Our validators say what is wrong in Japanese already.
    if (dynamic_cast<const CLI::ValidationError*>(&error)) return what;
    if (dynamic_cast<const CLI::ConversionError*>(&error)) return name + " の値を読めません";
    return "コマンドラインを読めません (" + what + ")";
}

// One of `values`: the value as given, or in their case when `ignoreCase`.
CLI::Validator OneOf(std::vector<std::string> values, bool ignoreCase) {
    std::string list;
    for (const std::string& value : values) list += (list.empty() ? "" : " または ") + value;
    return CLI::Validator(
        [values, ignoreCase, list](std::string& given) -> std::string {
            for (const std::string& value : values) {
                const bool same = ignoreCase ? CLI::detail::to_lower(given) == value : given == value;
                if (same) {
                    given = value;
                    return {};
                }
            }
            return "'" + given + "' は使えません (" + list + ")";
        },
        "");
}

// Columns as the terminal shows them: kana, kanji and full-width forms take
// two, half-width kana one. CLI11 pads by bytes, which sets every
// description after a Japanese name too far to the right.
std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (const char32_t code : rimtext::Utf16ToUtf32(rimtext::Utf8ToUtf16(text))) {
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
                          (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
                          (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

class JapaneseFormatter final : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* option, bool positional) const override {
        const std::string name = "  " + make_option_name(option, positional) + make_option_opts(option);
        const std::string description = make_option_desc(option);
        const std::string indent(column_width_, ' ');
        std::string out = name;
        if (!description.empty()) {
            const std::size_t shown = DisplayWidth(name);
            out += shown >= column_width_ ? "\n" + indent : std::string(column_width_ - shown, ' ');
            for (const char c : description) {
                out.push_back(c);
                if (c == '\n') out += indent;
            }
        }
        return out + "\n";
    }
};

// The sign maker's options that carry numbers or words, as typed: numbers
// are read like the boxes' numbers, so that an error names the option.
struct SignOptionTexts {
    std::string verticalLatin = "upright";
    std::string spacing;
    std::string lineSpacing = "1.5";
    std::string offset;
    std::string join = "round";
    std::string hatchAngle;
    std::string direction;
    std::string tolerance;
};

constexpr const char* kSignOptionNames[] = {
    "--vertical", "--vertical-latin", "--kerning",     "--proportional", "--spacing",   "--line-spacing", "--offset",
    "--join",     "--offset-merge",   "--offset-only", "--hatch-angle",  "--direction", "--tolerance",
};

bool Given(const CLI::App& app, const char* name) { return app.get_option(name)->count() > 0; }

bool SignOptionsGiven(const CLI::App& app) {
    for (const char* name : kSignOptionNames)
        if (Given(app, name)) return true;
    return false;
}

// Options that only mean something beside another one.
std::string SignOptionMisuse(const CLI::App& app, const rimtext::CreateFields& fields) {
    if (Given(app, "--vertical-latin") && !fields.options.vertical)
        return "--vertical-latin は --vertical と一緒にだけ使えます";
    for (const char* name : {"--join", "--offset-merge", "--offset-only"})
        if (Given(app, name) && !Given(app, "--offset")) return std::string(name) + " は --offset と一緒にだけ使えます";
    if (Given(app, "--hatch-angle") && !fields.hatch)
        return "--hatch-angle は --hatch (か --no-outline) と一緒にだけ使えます";
    return {};
}

// A number option given is read as a box is, empty or not: `--offset ""`
// is an error naming it, never the option's default.
void ReadSignOptions(const CLI::App& app, const SignOptionTexts& texts, rimtext::LetteringOptions& options) {
    const rimtext::NumberFormat format{U'.'};
    auto number = [&](const char* name, const std::string& text, const char* label, double& value) {
        if (Given(app, name)) value = rimtext::ParseFieldReal(text, label, format);
    };
    options.verticalLatin =
        texts.verticalLatin == "rotate" ? rimtext::VerticalLatin::Turned : rimtext::VerticalLatin::Upright;
    number("--spacing", texts.spacing, rimtext::kLetterSpacingLabel, options.letterSpacing);
    number("--line-spacing", texts.lineSpacing, rimtext::kLineSpacingLabel, options.lineSpacing);
    number("--offset", texts.offset, rimtext::kOffsetLabel, options.offset);
    options.offsetJoin = texts.join == "miter"    ? rimtext::OffsetJoin::Miter
                         : texts.join == "square" ? rimtext::OffsetJoin::Square
                                                  : rimtext::OffsetJoin::Round;
    number("--hatch-angle", texts.hatchAngle, rimtext::kHatchAngleLabel, options.hatchAngle);
    if (texts.direction == "ccw") options.direction = rimtext::ContourDirection::OuterCounterClockwise;
    if (texts.direction == "cw") options.direction = rimtext::ContourDirection::OuterClockwise;
    if (Given(app, "--tolerance")) {
        number("--tolerance", texts.tolerance, rimtext::kToleranceLabel, options.tolerance);
        // A tolerance of 0 would ask for curves without error: refused, not
        // taken for "no tolerance".
        if (!(options.tolerance > 0.0))
            throw rimtext::UserError(std::string(rimtext::kToleranceLabel) + ": '" + texts.tolerance +
                                     "' は 0 より大きくしてください");
    }
    rimtext::CheckLetteringOptions(options);
}

int UsageError(const std::string& message) {
    std::cerr << "rimtext-cli: " << message << "\nrimtext-cli: 使い方は rimtext-cli --help で見られます\n";
    return 2;
}

// --convert-all's command line: the drawing and the lettering's switches;
// the rest comes from each TEXT.
int ConvertAllCommand(const Options& options) {
    if (!options.text.empty() || options.cad || options.convert || options.listFonts)
        return UsageError("--convert-all は文字, --cad, --convert, --list-fonts と一緒には使えません");
    if (options.output == "-") return UsageError("--convert-all の -o には標準出力 (-) は使えません");
    return rimtext::cli::RunConvertAll(options);
}

}  // namespace

int rimtext::cli::RunCommandLine(int argc, char** argv) {
    // The command line has no font button: a face is chosen with --font.
    rimtext::SetFaceChoiceHint("使えるフォントは rimtext-cli --list-fonts で確かめ, --font で選べます");
    CLI::App app{
        "Rimtext: 1 行の文字を TrueType フォントの袋文字 (閉じた輪郭のポリライン) にして, R12 の DXF "
        "ファイル (または SVG ファイル) に書きます."};
    app.option_defaults()->group("オプション");
    app.set_version_flag("--version", "rimtext-cli " RIMTEXT_VERSION, "版を表示して終わります");
    app.set_help_flag("-h,--help", "この使い方を表示して終わります");
    app.formatter(std::make_shared<JapaneseFormatter>());
    app.get_formatter()->label("Usage", "使い方");
    app.get_formatter()->label("Positionals", "引数");
    app.get_formatter()->label("Options", "オプション");
    app.get_formatter()->label("OPTIONS", "オプション");
    app.get_formatter()->label("TEXT", "文字列");
    app.get_formatter()->column_width(26);

    Options options;
    rimtext::CreateFields& fields = options.fields;
    app.add_option("TEXT", options.text, "袋文字にする文字")->type_name("");
    app.add_option("-o,--output", options.output,
                   "書き出すファイル (名前が .svg で終われば SVG, ほかは DXF). - なら標準出力")
        ->type_name("ファイル");
    app.add_option("--format", options.format, "-o のファイル形式 (dxf または svg). 標準出力に SVG を書くときに")
        ->check(OneOf({"dxf", "svg"}, true))
        ->type_name("dxf|svg");
    app.add_option("--height", fields.height,
                   "文字高さ: 基準線から \"A\" の上端までの高さ (漢字はこれより高くなります). 0 以外, マイナスで上下逆")
        ->capture_default_str()
        ->type_name("数");
    app.add_option("--width", fields.widthFactor, "横幅係数 (0 以外). マイナスで左右逆")
        ->capture_default_str()
        ->type_name("数");
    app.add_option("--oblique", fields.oblique, "傾斜角度 (度)")->capture_default_str()->type_name("数");
    CLI::Option* subdivisionsOption =
        app.add_option("--subdivisions", fields.subdivisions, "曲線分割数 (曲線 1 区間あたりの点の数, 1 以上)")
            ->capture_default_str()
            ->type_name("数");
    CLI::Option* fontOption = app.add_option("--font", options.font.face, "フォント名 (--list-fonts で一覧)")
                                  ->capture_default_str()
                                  ->type_name("フォント名");
    app.add_flag("--bold", options.font.bold, "太字");
    app.add_flag("--italic", options.font.italic, "斜体");
    app.add_flag("--hatch", fields.hatch, "文字の中を水平なハッチング線で埋めます");
    app.add_option("--pitch", fields.pitch, "ハッチング線の間隔 (0 以外)")->capture_default_str()->type_name("数");
    app.add_flag("--no-outline", fields.noOutline, "輪郭線を描きません (--hatch を含みます)");
    app.add_flag("--keep-overlaps", fields.keepOverlaps, "重なった輪郭を合わせずに, 読んだとおり 1 本ずつ描きます");
    // The sign maker's options: none of them changes a byte when not given.
    SignOptionTexts sign;
    rimtext::LetteringOptions& lettering = fields.options;
    app.add_flag("--vertical", lettering.vertical,
                 "縦書き: 挿入点を通る縦の軸に上から下へ, フォントの縦書き用の字形 (vert/vrt2) と縦の送りで並べます");
    app.add_option("--vertical-latin", sign.verticalLatin,
                   "縦書きの英数字: upright (立てたまま) または rotate (時計回りに 90 度回して)")
        ->check(OneOf({"upright", "rotate"}, false))
        ->capture_default_str()
        ->type_name("upright|rotate");
    app.add_flag("--kerning", lettering.kerning, "フォントのペアカーニング (GPOS kern, kern 表) で字間を詰めます");
    app.add_flag("--proportional", lettering.proportional,
                 "フォントのプロポーショナル字幅 (palt, 縦書きでは vpal) で並べます");
    app.add_option("--spacing", sign.spacing, "文字と文字の間に足す間隔 (図面の単位)")->type_name("数");
    app.add_option("--line-spacing", sign.lineSpacing, "改行を含む文字の行 (縦書きでは列) の間隔. 文字高さの何倍か")
        ->capture_default_str()
        ->type_name("数");
    app.add_option("--offset", sign.offset,
                   "縁取り: 輪郭を D だけ外へ (マイナスなら内へ) ずらした輪郭も描きます (図面の単位)")
        ->type_name("D");
    app.add_option("--join", sign.join, "縁取りの角の形: round, miter または square")
        ->check(OneOf({"round", "miter", "square"}, false))
        ->capture_default_str()
        ->type_name("round|miter|square");
    app.add_flag("--offset-merge", lettering.offsetMerge, "隣り合う文字の縁取りを 1 つの輪郭に合わせます (看板の台板)");
    app.add_flag("--offset-only", lettering.offsetOnly, "縁取りだけを描き, 文字の輪郭は描きません");
    app.add_option("--hatch-angle", sign.hatchAngle, "ハッチング線の角度 (度, 反時計回り). ﾋﾟｯﾁは線に直角に測ります")
        ->type_name("数");
    app.add_option("--direction", sign.direction,
                   "輪郭の向き: ccw なら外側の輪郭を反時計回り, 穴を時計回りに (cw はその逆). 既定はフォントのまま")
        ->check(OneOf({"ccw", "cw"}, false))
        ->type_name("ccw|cw");
    CLI::Option* toleranceOption =
        app.add_option("--tolerance", sign.tolerance,
                       "曲線を弦が T 以内に収まるだけの点で分割します (図面の単位. --subdivisions の代わり)")
            ->type_name("T");
    app.add_option("--layer", options.layer, "図形の画層")->capture_default_str()->type_name("画層名");
    app.add_flag("--list-fonts", options.listFonts, "--font に使えるフォントをファイルとともに一覧します");
    app.add_flag("--cad", options.cad,
                 "CAD モード: このプログラムの隣にファイルを書き, 起動中のホスト CAD に現在の画層へ挿入させます");
    CLI::Option* progIdOption =
        app.add_option("--progid", options.progId,
                       "--cad, --convert のホスト CAD の ProgID (AutoCAD なら AutoCAD.Application)")
            ->capture_default_str()
            ->type_name("ProgID");
    app.add_flag("--convert", options.convert,
                 "ホスト CAD で選ぶ TEXT を袋文字に変換します (CAD モード. -o があれば DXF モード)");
    app.add_option("--convert-all", options.convertAll,
                   "図面 (DXF) の TEXT をすべて袋文字に変換します. -o がなければ図面を書き換え, "
                   "元の図面を .bak に残します. フォントのないスタイルの TEXT は --font のフォントで")
        ->type_name("図面");
    app.add_option("--answer", options.answer, "--convert, --convert-all の SHX フォントの問いへの答え (yes または no)")
        ->check(OneOf({"yes", "no"}, false))
        ->type_name("yes|no");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        return UsageError(UsageMessage(error));
    }
    options.fontGiven = fontOption->count() > 0;
    // The window's coupling: no outline means hatching.
    if (fields.noOutline) fields.hatch = true;

    if (subdivisionsOption->count() > 0 && toleranceOption->count() > 0)
        return UsageError("--tolerance と --subdivisions はどちらか一方だけ使えます");
    if (const std::string misuse = SignOptionMisuse(app, fields); !misuse.empty()) return UsageError(misuse);
    if ((options.convert || !options.convertAll.empty()) && SignOptionsGiven(app))
        return UsageError("縦書き, カーニング, 縁取りなどのオプションは --convert, --convert-all とは使えません");
    try {
        ReadSignOptions(app, sign, fields.options);
    } catch (const std::exception& error) {
        return rimtext::cli::Failed(error);
    }

    if (progIdOption->count() > 0 && !options.cad && !options.convert)
        return UsageError("--progid は --cad か --convert と一緒にだけ使えます");
    if (progIdOption->count() > 0 && options.progId.empty()) return UsageError("--progid: ProgID が空です");
    if (!options.answer.empty() && !options.convert && options.convertAll.empty())
        return UsageError("--answer は --convert か --convert-all と一緒にだけ使えます");
    if (!options.convertAll.empty()) {
        // The result of a whole-drawing run is the drawing itself: DXF.
        if (!options.format.empty() || ChosenFormat(options) == rimtext::OutputFormat::Svg)
            return UsageError("--convert-all が書くのは DXF の図面です (--format や .svg は使えません)");
        return ConvertAllCommand(options);
    }
    if (!options.format.empty() && !options.listFonts && (options.cad || options.output.empty()))
        return UsageError("--format は -o FILE と一緒にだけ使えます (CAD モードではいつも DXF です)");
    if (options.listFonts) {
        if (!options.text.empty() || !options.output.empty() || options.cad || options.convert ||
            !options.format.empty())
            return UsageError("--list-fonts はほかの引数やオプションと一緒には使えません");
        return ListFonts();
    }
    if (options.convert) {
        if (!options.text.empty()) return UsageError("--convert の文字はホスト CAD で選ぶ TEXT から取ります");
        return rimtext::cli::RunConversion(options);
    }
    if (!options.cad && options.text.empty() && options.output.empty() && app.count("TEXT") == 0) {
        std::cerr << app.help();
        return 2;
    }
    // A text given but blank is the user's input, not the command line's.
    if (app.count("TEXT") == 0) return UsageError("袋文字にする文字 (TEXT) を指定してください");
    if (!options.cad && options.output.empty()) return UsageError("書き出すファイルを -o FILE で指定してください");
    return rimtext::cli::RunText(options);
}
