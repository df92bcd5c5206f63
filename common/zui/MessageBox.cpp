/*
 * Sends every box through one replaceable function and falls back to a QMessageBox built from the
 * Box. The Buttons value becomes a list of Qt standard buttons paired with answers, and that list
 * decides the default button and the escape button. The same list turns the clicked button back
 * into an Answer. Details are unwrapped and widened to their longest line, and action buttons run
 * without closing the box. The check box state is written back after exec() returns.
 */
#include "zui/MessageBox.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <algorithm>
#include <vector>

namespace zavron {

namespace {

BoxFunction& boxFunction() {
    // A function-local static is built on first use. While it is empty, showBox uses qtBox.
    static BoxFunction f;
    return f;
}

struct Choice {
    QMessageBox::StandardButton button;
    Answer answer;
};

std::vector<Choice> choices(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return {{QMessageBox::Ok, Answer::Ok}};
    case Buttons::OkCancel:
        return {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::AbortRetryIgnore:
        return {{QMessageBox::Abort, Answer::Abort},
                {QMessageBox::Retry, Answer::Retry},
                {QMessageBox::Ignore, Answer::Ignore}};
    case Buttons::YesNoCancel:
        return {{QMessageBox::Yes, Answer::Yes},
                {QMessageBox::No, Answer::No},
                {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::YesNo:
        return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
    case Buttons::RetryCancel:
        return {{QMessageBox::Retry, Answer::Retry}, {QMessageBox::Cancel, Answer::Cancel}};
    }
    // Reached only for a value outside the enumeration, which gets a lone OK.
    return {{QMessageBox::Ok, Answer::Ok}};
}

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The details unwrapped and wide enough for their longest line (within the
// screen), so that a report's lines read as lines.
void widenDetails(QMessageBox& box, const QString& details) {
    auto* edit = box.findChild<QTextEdit*>();
    if (!edit) return;
    edit->setLineWrapMode(QTextEdit::NoWrap);
    const QFontMetrics metrics(edit->font());
    int widest = 0;
    for (const QString& line : details.split(QChar('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The width is capped at 1000 when there is no primary screen. Otherwise the cap is the
    // screen's free width less 120, but never below 400. On a 1800-pixel-wide screen the cap is
    // 1680, and a 700-pixel longest line asks for 740.
    int limit = 1000;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        limit = std::max(400, screen->availableGeometry().width() - 120);
    edit->setMinimumWidth(std::min(widest + 40, limit));
}

} // namespace

void setBoxFunction(BoxFunction f) {
    boxFunction() = std::move(f);
}

Answer showBox(QWidget* owner, const Box& box) {
    return boxFunction() ? boxFunction()(owner, box) : qtBox(owner, box);
}

QString displayText(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QChar('\r'), QChar('\n'));
    return out;
}

Answer qtBox(QWidget* owner, const Box& b) {
    // Without a parent Qt centres the box on the screen, and exec() makes it
    // modal for the whole program.
    QMessageBox box(b.centred ? nullptr : owner);
    box.setWindowTitle(b.caption.isEmpty() ? QGuiApplication::applicationDisplayName() : b.caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(b.text));
    if (!b.details.isEmpty()) {
        box.setDetailedText(displayText(b.details));
        // Called after setDetailedText, because it looks for the box's QTextEdit. Without that
        // edit it returns and leaves the width to Qt.
        widenDetails(box, displayText(b.details));
    }
    box.setIcon(qtIcon(b.style.icon));
    for (const Box::Action& a : b.actions) {
        QPushButton* button = box.addButton(a.caption, QMessageBox::ActionRole);
        // The box's own connection would close it: the action runs and the
        // box stays open.
        button->disconnect();
        QObject::connect(button, &QPushButton::clicked, &box, [run = a.run] {
            // An Action without a function is a button that does nothing.
            if (run) run();
        });
    }
    QCheckBox* check = nullptr;
    if (!b.checkBoxText.isEmpty()) {
        // Created without a parent; setCheckBox gives the box ownership, so it is destroyed with
        // the box.
        check = new QCheckBox(b.checkBoxText);
        // A null `checked` pointer starts the box unticked.
        check->setChecked(b.checked && *b.checked);
        box.setCheckBox(check);
    }

    const std::vector<Choice> all = choices(b.style.buttons);
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : all)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // A default answer that is not among the box's buttons leaves the first button. A YesNo box
    // asked for Cancel keeps Yes.
    Choice preferred = all.front();
    for (const Choice& c : all)
        if (b.defaultButton && c.answer == *b.defaultButton) preferred = c;
    box.setDefaultButton(preferred.button);
    // Closing the box answers Cancel where there is one, else the last button
    // (No of a Yes/No box; an OK box closed is an OK).
    const auto cancel =
        std::find_if(all.begin(), all.end(), [](const Choice& c) { return c.answer == Answer::Cancel; });
    const Choice escape = cancel != all.end() ? *cancel : all.back();
    box.setEscapeButton(escape.button);

    box.exec();
    // Written back only when the caller supplied somewhere to write it.
    if (check && b.checked) *b.checked = check->isChecked();
    // An action button or no standard button maps to NoButton, which matches no choice, so the
    // answer falls back to the escape answer.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const Choice& c : all)
        if (c.button == clicked) return c.answer;
    return escape.answer;
}

} // namespace zavron
