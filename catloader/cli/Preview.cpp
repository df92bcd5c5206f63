// catloader --preview: the data check preview from the command line.

#include "cli/Output.h"
#include "cli/Session.h"

namespace catloader::cli {

int runPreview(const QCommandLineParser& args) {
    Session s;
    if (!s.start(args) || !s.connect())
        return status::NotRun;
    const std::size_t before = s.mark();
    if (const int st = s.prepare(args); st != status::Done)
        return st;
    s.run(&Form::B_PreviewClick);

    // The title row, then the data rows the preview wrote: it fills rows
    // from the top and leaves the rest empty.
    GridView& grid = s.view.SG_preview();
    int rows = 0;
    for (int r = 0; r < grid.rowCount(); ++r) {
        bool any = false;
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c) {
            cells << escaped(grid.cell(c, r));
            any = any || !grid.cell(c, r).isEmpty();
        }
        if (!any)
            break;
        out() << cells.join('\t') << "\n";
        if (r > 0)
            ++rows;
    }
    out().flush();
    if (s.errorSince(before) || s.messageSince(before) || rows == 0)
        return status::Partly;
    return status::Done;
}

} // namespace catloader::cli
