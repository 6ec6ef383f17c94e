#include "app/KeyFilter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace rimtext {

namespace {

// A key whose text is a control character is a command of the edit box
// (Backspace, Delete, Tab, Enter, Escape, Ctrl+C ...), not a typed one.
bool IsCommandText(const QString& text) { return text.isEmpty() || text.front().category() == QChar::Other_Control; }

QString AcceptedCharacters(const QString& text) {
    QString accepted;
    for (QChar c : text)
        if (IsNumericFieldCharacter(c.unicode())) accepted.append(c);
    return accepted;
}

// Inserts what passes of `text` and reports whether the event is used up.
bool FilterTypedText(QObject* watched, const QString& text) {
    const QString accepted = AcceptedCharacters(text);
    if (accepted == text) return false;
    if (!accepted.isEmpty())
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) edit->insert(accepted);
    return true;
}

}  // namespace

bool NumericKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (IsCommandText(key->text())) return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
        return FilterTypedText(watched, key->text());
    }
    if (event->type() == QEvent::InputMethod) {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        if (input->commitString().isEmpty() || IsCommandText(input->commitString())) return false;
        return FilterTypedText(watched, input->commitString());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rimtext
