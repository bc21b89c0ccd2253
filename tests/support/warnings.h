// The warnings Qt's message handler receives while a WarningsCaught lives, for tests of what a
// widget says about a value it refuses.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace vm::test_support {

class WarningsCaught {
public:
    WarningsCaught() : m_previous(qInstallMessageHandler(&WarningsCaught::handle)) { s_caught.clear(); }
    ~WarningsCaught() { qInstallMessageHandler(m_previous); }
    WarningsCaught(const WarningsCaught&) = delete;
    WarningsCaught& operator=(const WarningsCaught&) = delete;
    // The caught warnings, taken.
    QStringList take() { return std::exchange(s_caught, {}); }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            s_caught.append(message);
    }
    static inline QStringList s_caught;
    QtMessageHandler m_previous;
};

}  // namespace vm::test_support
