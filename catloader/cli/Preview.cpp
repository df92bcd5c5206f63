// catloader --preview: the data check preview from the command line.

#include "cli/Output.h"
#include "cli/Session.h"

namespace catloader::cli {

int runPreview(const QCommandLineParser& args) {
    Session s;
    if (!s.start(args) || !s.connect()) return status::NotRun;
    const std::size_t before = s.mark();
    if (const int st = s.prepare(args); st != status::Done) return st;
    const bool ran = s.run(&Form::B_PreviewClick);

    // The title row, then the data rows, as the grid shows them; a row with
    // nothing in it ends the listing.
    const PreviewResult& p = s.form->lastPreview();
    std::vector<QStringList> lines;
    if (!p.titles.isEmpty()) lines.push_back(p.titles);
    lines.insert(lines.end(), p.rows.begin(), p.rows.end());
    int rows = 0;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        QStringList cells;
        bool any = false;
        for (const QString& cell : lines[r]) {
            cells << escaped(cell);
            any = any || !cell.isEmpty();
        }
        if (!any) break;
        out() << cells.join('\t') << "\n";
        if (r > 0) ++rows;
    }
    out().flush();
    if (!p.namedBelowLine.isEmpty()) {
        err() << p.namedBelowLine << "\n";
        err().flush();
    }
    if (!ran || s.errorSince(before) || !p.message.isEmpty() || rows == 0) return status::Partly;
    return status::Done;
}

} // namespace catloader::cli
