#include "Form.h"

#include "fbkit/Client.h"

#include <exception>

namespace catloader {

Form::Form(MainView& view) : view_(view) {
    // The client library is loaded when the window is created, not at the
    // first connect, so a missing library stops the program at start.
    fbkit::Client::instance();
}

Form::~Form() {
    try {
        IBDatabase1.close(); // commits what is still active
    } catch (...) {
    }
}

void runHandler(MainView& view, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        view.showError(QString::fromUtf8(e.what()));
    }
}

} // namespace catloader
