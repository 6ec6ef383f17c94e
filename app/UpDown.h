#pragma once
// An up-down control bound to an edit box (its buddy): the two arrow
// buttons move a position within a range and write it into the buddy as
// decimal text. The buddy stays a free edit box; a number typed there
// becomes the position the next time the position is asked for.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace rimtext {

class TUpDown final : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }

    // The buddy (Associate); its Up and Down keys move the position too.
    void SetBuddy(QLineEdit* buddy);

    // The buddy's number clamped into the range when the buddy holds an
    // integer, else the position last set.
    int Position() const;
    // Clamps into the range and shows the value in the buddy.
    void SetPosition(int position);
    void StepBy(int steps);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

signals:
    void PositionChanged(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Clamped(int position) const;

    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* buddy_ = nullptr;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

}  // namespace rimtext
