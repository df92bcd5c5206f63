// catloader --references: value lists and reference uploads from the command
// line, on the window's own handlers. --import --load-references runs the
// same step before the goods upload.

#include "cli/Output.h"
#include "cli/Session.h"
#include "refbooks/ReferenceBooks.h"

#include <vector>

namespace catloader::cli {

namespace {

// A reference book with the two buttons of its group box.
struct BookButtons {
    const ReferenceBook& book;
    Handler list;
    Handler upload;
};

const BookButtons Books[] = {
    {refbook::Units, &Form::B_IzmFromFileClick, &Form::B_Upload_EdIzmClick},
    {refbook::Warranties, &Form::B_WarrantyFromFileClick, &Form::B_Upload_WarrantyClick},
    {refbook::Groups, &Form::B_FromFileClick, &Form::B_LoadGroupClick},
};

int cannotRun(const QString& why) {
    err() << why << "\n";
    err().flush();
    return status::NotRun;
}

// The books named in --load-references, in the order given, checked against
// the options they need. status::Done, or status::NotRun after saying why.
int chosenBooks(const QCommandLineParser& args, std::vector<const BookButtons*>& chosen) {
    chosen.clear();
    if (!args.isSet("load-references"))
        return cannotRun("--load-references is missing: name the reference books to load (units, warranties, "
                         "groups, separated by commas)");
    for (const QString& part : args.value("load-references").split(',')) {
        const QString name = part.trimmed();
        if (name.isEmpty()) continue;
        const BookButtons* found = nullptr;
        for (const BookButtons& b : Books)
            if (name == QString::fromUtf8(b.book.name)) found = &b;
        if (!found)
            return cannotRun("--load-references: unknown reference book \"" + name +
                             "\"; the names are units, warranties and groups");
        chosen.push_back(found);
    }
    if (chosen.empty())
        return cannotRun("--load-references names no reference book (units, warranties, groups)");
    // The rows run down to the first empty name, so the name column is needed;
    // each book reads its own column. With --auto-fields they may be found by
    // their names; the upload says which one is missing.
    if (args.isSet("auto-fields")) return status::Done;
    if (!args.isSet(fieldOption(Field::Name)))
        return cannotRun(
            "--name is missing: the reference books are read from the rows that have a goods name");
    for (const BookButtons* b : chosen) {
        const QString option = fieldOption(b->book.field);
        if (!args.isSet(option))
            return cannotRun(QStringLiteral("--load-references %1 needs --%2, the header of its column")
                                 .arg(QString::fromUtf8(b->book.name), option));
    }
    return status::Done;
}

} // namespace

int loadReferences(Session& s, const QCommandLineParser& args, bool dryRun) {
    std::vector<const BookButtons*> chosen;
    if (const int st = chosenBooks(args, chosen); st != status::Done) return st;

    int result = status::Done;
    for (const BookButtons* b : chosen) {
        const QString name = QString::fromUtf8(b->book.name);

        // The value list, as the button "Список из файла" builds it.
        std::size_t before = s.mark();
        s.run(b->list);
        const ValueListResult& listed = s.form->lastValueList();
        for (const QString& v : listed.values)
            out() << name << "\tlisted\t" << escaped(v) << "\n";
        out().flush();
        if (!listed.namedBelowLine.isEmpty()) {
            err() << name << ": " << listed.namedBelowLine << "\n";
            err().flush();
        }
        if (s.errorSince(before) || !listed.complete) {
            err() << name << ": the value list ended with an error; nothing uploaded\n";
            err().flush();
            result = status::Partly;
            continue;
        }

        if (dryRun) {
            // Nothing is written: the review takes the listed values as present.
            QStringList& assumed = &b->book == &refbook::Units ? s.form->uploadOptions.assumedUnits
                                   : &b->book == &refbook::Warranties
                                       ? s.form->uploadOptions.assumedWarranties
                                       : s.form->uploadOptions.assumedGroups;
            assumed = listed.values;
            err() << name << ": " << listed.values.size() << " listed, not uploaded (--dry-run)\n";
            err().flush();
            continue;
        }

        // The upload.
        before = s.mark();
        s.run(b->upload);
        const ReferenceUploadResult& r = s.form->lastReferenceUpload();
        for (const QString& v : r.inserted)
            out() << name << "\tinserted\t" << escaped(v) << "\n";
        out().flush();
        err() << name << ": " << listed.values.size() << " listed, " << r.inserted.size() << " inserted, "
              << r.failed << " failed" << (r.stopped ? ", stopped" : "") << "\n";
        err().flush();
        if (s.errorSince(before) || r.failed > 0 || r.stopped) result = status::Partly;
        if (r.stopped) break; // no transaction can begin: the next books would stop too
    }

    return result;
}

int runReferences(const QCommandLineParser& args) {
    std::vector<const BookButtons*> chosen;
    if (const int st = chosenBooks(args, chosen); st != status::Done) return st;
    Session s;
    if (!s.start(args) || !s.connect()) return status::NotRun;
    if (const int st = s.prepare(args); st != status::Done) return st;
    return loadReferences(s, args);
}

} // namespace catloader::cli
