#include "cli/Session.h"

#include "cli/Output.h"
#include "database/ConnectSettings.h"
#include "sheet/ColumnMap.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace catloader::cli {

const char* fieldOption(Field field) {
    switch (field) {
    case Field::Name: return "name";
    case Field::Barcode: return "barcode";
    case Field::Unit: return "unit";
    case Field::Warranty: return "warranty";
    case Field::Article: return "article";
    case Field::Comment: return "comment";
    case Field::Group: break;
    }
    return "group";
}

bool Session::start(const QCommandLineParser& args) {
    view.onBox = printBox;
    try {
        form = std::make_unique<Form>(view);
    } catch (const std::exception& e) {
        err() << e.what() << "\n";
        err().flush();
        return false;
    }
    // As the window: the default password (a setting that is not text is
    // reported and leaves the field empty), then the prefill.
    runHandler(view, [&] { view.edPAss().setText(ConnectSettings::defaultPassword()); });
    run(&Form::FormCreate);
    if (args.isSet("database"))
        view.E_DB().setText(args.value("database"));
    // The password comes from the environment, never from an argument, so it
    // does not show in the process list.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains("ISC_PASSWORD"))
        view.edPAss().setText(env.value("ISC_PASSWORD"));
    return true;
}

bool Session::connect() {
    err() << "Connecting to " << view.E_DB().text() << "\n";
    err().flush();
    view.B_SelectFile().setEnabled(false);
    run(&Form::btnDBParamClick);
    return view.B_SelectFile().isEnabled();
}

void Session::run(void (Form::*handler)()) {
    runHandler(view, [&] { (form.get()->*handler)(); });
}

bool Session::errorSince(std::size_t mark) const {
    for (std::size_t i = mark; i < view.shown.size(); ++i)
        if (view.shown[i].kind != ShownBox::Message)
            return true;
    return false;
}

bool Session::messageSince(std::size_t mark) const {
    for (std::size_t i = mark; i < view.shown.size(); ++i)
        if (view.shown[i].kind == ShownBox::Message)
            return true;
    return false;
}

bool Session::choose(ChooserView& chooser, const QString& text, const QString& what) {
    for (int i = 0; i < chooser.count(); ++i) {
        if (chooser.itemText(i) == text) {
            chooser.setCurrentIndex(i);
            return true;
        }
    }
    err() << what << ": \"" << text << "\" is not offered; the choices are:";
    for (int i = 0; i < chooser.count(); ++i)
        err() << (i ? ", " : " ") << "\"" << chooser.itemText(i) << "\"";
    err() << "\n";
    err().flush();
    return false;
}

int Session::prepare(const QCommandLineParser& args) {
    if (!args.isSet("file")) {
        err() << "--file is missing: name the workbook to read\n";
        err().flush();
        return status::NotRun;
    }
    const QString file = QFileInfo(args.value("file")).absoluteFilePath();
    view.dialogAnswers.push_back(file);
    const std::size_t before = mark();
    run(&Form::B_SelectFileClick);
    if (errorSince(before) || view.E_File().text() != file)
        return status::NotRun;

    const ColumnMap map(view);
    static const std::pair<void (Form::*)(), Field> handlers[] = {
        {&Form::CB_naimChange, Field::Name},         {&Form::CB_barcodeChange, Field::Barcode},
        {&Form::CB_izmChange, Field::Unit},          {&Form::CB_warrantyChange, Field::Warranty},
        {&Form::CB_SKUChange, Field::Article},       {&Form::CB_CommentChange, Field::Comment},
        {&Form::CB_groupChange, Field::Group},
    };
    for (const auto& [handler, field] : handlers) {
        const QString option = fieldOption(field);
        if (!args.isSet(option))
            continue;
        if (!choose(map.chooser(field), args.value(option), "--" + option))
            return status::NotRun;
        run(handler);
    }
    // The reference uploads reload the default lists: with --load-references
    // the defaults are chosen once the references are loaded.
    if (args.isSet("load-references"))
        return status::Done;
    return chooseDefaults(args);
}

int Session::chooseDefaults(const QCommandLineParser& args) {
    if (args.isSet("default-unit") &&
        !choose(view.CB_Spr_Izm(), args.value("default-unit"), "--default-unit"))
        return status::NotRun;
    if (args.isSet("default-warranty") &&
        !choose(view.CB_Spr_Warranty(), args.value("default-warranty"), "--default-warranty"))
        return status::NotRun;
    return status::Done;
}

int runUnits(const QCommandLineParser& args) {
    Session s;
    if (!s.start(args) || !s.connect())
        return status::NotRun;
    const std::size_t before = s.mark();
    s.run(&Form::LoadDefaultLists);
    auto list = [](const char* title, ChooserView& c) {
        out() << title << " (" << c.count() << "):\n";
        for (int i = 0; i < c.count(); ++i)
            out() << "  " << c.itemText(i) << (i == c.currentIndex() ? "   <- default" : "") << "\n";
    };
    list("Units", s.view.CB_Spr_Izm());
    list("Warranty periods", s.view.CB_Spr_Warranty());
    out().flush();
    return s.errorSince(before) ? status::Partly : status::Done;
}

} // namespace catloader::cli
