/*
 * Stands in for the window's dialogs and boxes without a toolkit. Each box is appended to `shown`
 * and passed to `onBox`, and its answer is taken from the front of a queue the test or command
 * line filled beforehand. When that queue is empty, a fixed fallback answer is used.
 */
#include "MemoryView.h"

namespace catloader {

MemoryView::MemoryView() {
    e_PAss.value = QString(); // Form::start fills in the default password
    label10.visible = false;
    lblSpecGroop_.visible = false;
    b_SelectFile.enabled = false;
}

void MemoryView::record(ShownBox box) {
    shown.push_back(box);
    if (onBox) onBox(shown.back());
}

std::optional<QString> MemoryView::runOpenDialog() {
    if (dialogAnswers.empty()) return std::nullopt;
    std::optional<QString> answer;
    // Moves the queued answer out before pop_front destroys it. A queued nullopt reads as a
    // cancelled dialog, the same as an empty queue.
    answer.swap(dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer;
}

zavron::Answer MemoryView::messageBox(const QString& text, const QString& caption, zavron::BoxStyle style) {
    record({ShownBox::Box, text, caption, style, {}});
    if (!boxAnswers.empty()) {
        const zavron::Answer answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    // Nothing queued: a box whose only button is OK answers Ok, and any other box answers Cancel.
    return style.buttons == zavron::Buttons::Ok ? zavron::Answer::Ok : zavron::Answer::Cancel;
}

void MemoryView::showMessage(const QString& text) {
    record({ShownBox::Message, text, {}, zavron::style::Notice, {}});
}

void MemoryView::showReport(const QString& text, const QString& details, bool warning) {
    record({ShownBox::Message,
            text,
            {},
            warning ? zavron::BoxStyle{zavron::Icon::Warning, zavron::Buttons::Ok} : zavron::style::Notice,
            details,
            warning});
}

zavron::Answer MemoryView::askBox(const zavron::Box& box) {
    record({ShownBox::Box, box.text, box.caption, box.style, {}});
    if (!questionAnswers.empty()) {
        const zavron::Answer answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    // With no scripted answer, the box's own default button is used, or Ok if the box has none.
    return box.defaultButton.value_or(zavron::Answer::Ok);
}

void MemoryView::showError(const QString& text) {
    record({ShownBox::Error, text, {}, zavron::style::ErrorOk, {}});
}

} // namespace catloader
