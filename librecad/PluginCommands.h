#pragma once
// The plugin's three commands in LibreCAD's Plugins menu. Each runs inside
// one undo step (LibreCAD opens it around a plugin's command), reads and
// keeps the window's fields in the user's settings file, and adds nothing
// to the drawing unless the whole lettering could be made.

#include <QString>

class Document_Interface;
class QWidget;

namespace rimtext {

// The menu entries, which are also the commands LibreCAD hands back.
inline constexpr char kCreateEntry[] = "袋文字を作成…";
inline constexpr char kConvertTextEntry[] = "TEXT を袋文字に変換";
inline constexpr char kConvertAllEntry[] = "図面の TEXT をすべて袋文字に";

inline constexpr char kInsertionPrompt[] = "挿入位置を指定 : ";
inline constexpr char kPickTextPrompt[] = "変換する TEXT を選択 : ";
inline constexpr char kNotTextMessage[] = "選択した図形は TEXT ではありません";

// The dialog, then the insertion point: the lettering on the current layer.
void RunCreateLettering(Document_Interface& document, QWidget* parent);

// A picked TEXT: the dialog filled from it, then its lettering on its layer
// in its place, and the TEXT erased.
void RunConvertText(Document_Interface& document, QWidget* parent);

// Every visible TEXT of the drawing with one dialog's settings; a closing
// message with the count.
void RunConvertAllTexts(Document_Interface& document, QWidget* parent);

// Runs the command of a menu entry; any error ends it with a message and
// never reaches LibreCAD.
void RunPluginCommand(const QString& entry, Document_Interface& document, QWidget* parent);

}  // namespace rimtext
