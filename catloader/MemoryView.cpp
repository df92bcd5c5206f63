#include "MemoryView.h"

namespace catloader {

MemoryView::MemoryView() {
    e_PAss.value = QString(); // the window fills in the default password
    for (MemoryChooser* c : {&cb_naim, &cb_barcode, &cb_izm, &cb_warranty, &cb_SKU, &cb_Comment, &cb_group})
        c->tagValue = -1;
    label10.visible = false;
    lblSpecGroop_.visible = false;
    b_SelectFile.enabled = false;
}

void MemoryView::record(ShownBox box) {
    shown.push_back(box);
    if (onBox)
        onBox(shown.back());
}

std::optional<QString> MemoryView::runOpenDialog() {
    if (dialogAnswers.empty())
        return std::nullopt;
    std::optional<QString> answer;
    answer.swap(dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer;
}

int MemoryView::messageBox(const QString& text, const QString& caption, int flags) {
    record({ShownBox::Box, text, caption, flags, {}});
    if (!boxAnswers.empty()) {
        const int answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    return (flags & 0xF) == 0 ? mb::Ok : mb::Cancel;
}

void MemoryView::showMessage(const QString& text) { record({ShownBox::Message, text, {}, 0, {}}); }

void MemoryView::showReport(const QString& text, const QString& details) {
    record({ShownBox::Message, text, {}, 0, details});
}

void MemoryView::showError(const QString& text) { record({ShownBox::Error, text, {}, 0, {}}); }

} // namespace catloader
