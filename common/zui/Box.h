#pragma once

// A message box of either tool, in plain terms: its text, caption, icon,
// buttons and the answer the operator gave. Shown by zui/MessageBox.h.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zavron {

enum class Icon { None, Error, Warning, Question, Information };

// The buttons of a box, in the order they stand in it.
enum class Buttons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// The button the operator pressed. Closing a box answers Cancel where it has
// one (No for a Yes/No box, OK for an OK box).
enum class Answer { Ok, Cancel, Abort, Retry, Ignore, Yes, No };

struct BoxStyle {
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    bool operator==(const BoxStyle&) const = default;
};

namespace style {
inline constexpr BoxStyle Notice{Icon::None, Buttons::Ok};
inline constexpr BoxStyle ErrorOk{Icon::Error, Buttons::Ok};
inline constexpr BoxStyle WarningRetryCancel{Icon::Warning, Buttons::RetryCancel};
inline constexpr BoxStyle QuestionYesNo{Icon::Question, Buttons::YesNo};
} // namespace style

struct Box {
    QString text;
    // The title bar; empty: the program's name.
    QString caption;
    BoxStyle style;
    // The button that Enter presses; the first one when none is named.
    std::optional<Answer> defaultButton;
    // Details the operator can unfold (a report: counts, one line per item).
    QString details;
    // Centred on the screen instead of over its window.
    bool centred = false;
    // Buttons that do something without closing the box (e.g. save the
    // report to a file), beside the standard buttons.
    struct Action {
        QString caption;
        std::function<void()> run;
    };
    std::vector<Action> actions;
    // A check box under the text ("" for none); the box writes whether it
    // was ticked into `checked` when it closes.
    QString checkBoxText;
    std::shared_ptr<bool> checked;
};

// A box with its caption and style, over its window.
inline Box box(const QString& text, const QString& caption, BoxStyle style) {
    Box b;
    b.text = text;
    b.caption = caption;
    b.style = style;
    return b;
}
// The plain notice: the text and OK, no icon, centred on the screen, under
// the program's name; a report adds its details.
inline Box notice(const QString& text, const QString& details = {}) {
    Box b;
    b.text = text;
    b.details = details;
    b.centred = true;
    return b;
}
// The application's default error box: the error's text, error icon, OK.
inline Box errorBox(const QString& text) {
    Box b;
    b.text = text;
    b.style = style::ErrorOk;
    return b;
}

} // namespace zavron
