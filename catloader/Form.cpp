#include "Form.h"

#include "fbkit/Client.h"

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

} // namespace catloader
