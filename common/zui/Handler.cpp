/*
 * Catches everything the handler throws. A std::exception passes its what() text, read as UTF-8,
 * to showError; anything else passes a fixed English text.
 */
#include "zui/Handler.h"

#include <exception>

namespace zavron {

void runHandler(const std::function<void()>& handler, const std::function<void(const QString&)>& showError) {
    try {
        handler();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
}

} // namespace zavron
