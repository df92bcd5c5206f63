#include "fbkit/Messages.h"

namespace fbkit {

Failure failureOf(const Error& error) {
    if (error.has(kIscLogin)) return Failure::Login;
    // A network error at connect comes first in the vector, followed by the
    // particular cause (connection refused, host unknown, ...): the server was
    // never reached, whatever the cause says.
    if (error.code() == kIscNetworkError) return Failure::ServerNotAnswering;
    if (error.has(kIscNetReadErr) || error.has(kIscNetWriteErr) || error.has(kIscLostDbConnection) ||
        error.has(kIscConnLost) || error.has(kIscAttShutdown))
        return Failure::ConnectionLost;
    if (error.has(kIscNetworkError)) return Failure::ServerNotAnswering;
    if (error.has(kIscIoOpenErr)) return Failure::FileNotFound;
    // The server opens a database file that it may not write only for
    // reading, and refuses a connection that may write.
    if (error.has(kIscNoPriv) &&
        std::string(error.what()).find("read-write access to database") != std::string::npos)
        return Failure::NoWriteAccess;
    return Failure::Other;
}

std::string failureLine(Failure failure) {
    switch (failure) {
    case Failure::Login:
        return "Неверное имя пользователя или пароль. Проверьте пароль и подключитесь снова.";
    case Failure::FileNotFound:
        return "Файл базы данных не найден или не открывается. Проверьте путь к базе данных в настройках "
               "подключения и права доступа к файлу.";
    case Failure::ServerNotAnswering:
        return "Сервер базы данных не отвечает. Проверьте, что сервер запущен, а имя компьютера и порт в "
               "настройках подключения указаны верно.";
    case Failure::ConnectionLost:
        return "Соединение с сервером базы данных потеряно. Проверьте сеть и работу сервера и подключитесь "
               "снова.";
    case Failure::NoWriteAccess:
        return "У сервера базы данных нет прав на запись в файл базы данных. Проверьте права доступа к файлу "
               "на сервере.";
    case Failure::Other:
        break;
    }
    return {};
}

std::string operatorText(const Error& error) {
    const std::string line = failureLine(failureOf(error));
    return line.empty() ? std::string(error.what()) : line + "\r\n" + error.what();
}

std::string operatorText(const std::exception& error) {
    if (const auto* db = dynamic_cast<const Error*>(&error)) return operatorText(*db);
    return error.what();
}

} // namespace fbkit
