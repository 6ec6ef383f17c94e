#pragma once
// Edit1KeyPress: the numeric key filter of the height, width, oblique,
// pitch and hatch-angle boxes. Only typed characters are filtered: command
// keys (arrows, Delete, Tab, Enter, shortcuts) keep working as in any edit
// box, and text that arrives by other means (paste, a program step) is not
// checked.

#include <QObject>

#include "create/WindowRules.h"  // IsNumericFieldCharacter, the rule itself

namespace rimtext {

class NumericKeyFilter final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace rimtext
