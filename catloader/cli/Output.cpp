/*
 * Shared output for the command-line modes: two streams on stdout and stderr, created on first use
 * and shared by every caller; an escaper for tab-separated listings; and the printer for boxes the
 * handlers show. The streams buffer, so each writer flushes after its lines. `printBox` flushes
 * stdout before it writes to stderr, so results and messages appear in the order they were made.
 */
#include "cli/Output.h"

namespace catloader::cli {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

QString escaped(const QString& text) {
    QString r;
    r.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            r += QLatin1String("\\\\");
            break;
        case '\t':
            r += QLatin1String("\\t");
            break;
        case '\n':
            r += QLatin1String("\\n");
            break;
        case '\r':
            r += QLatin1String("\\r");
            break;
        default:
            // Any other control character becomes \x and two upper-case hex digits: ESC (27) gives
            // "\x1B", and BEL (7) is padded to "\x07".
            if (c.unicode() < 32)
                r +=
                    QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, '0');
            else
                r += c;
            break;
        }
    }
    return r;
}

void printBox(const ShownBox& box) {
    QString text = box.text;
    text.replace("\r\n", "\n").replace('\r', '\n');
    out().flush();
    switch (box.kind) {
    case ShownBox::Box:
        err() << "[" << box.caption << "] " << text << "\n";
        break;
    case ShownBox::Message:
        err() << text << "\n";
        break;
    case ShownBox::Error:
        err() << "error: " << text << "\n";
        break;
    }
    err().flush();
}

} // namespace catloader::cli
