// A window with one focused text field, standing in for the application a user dictates into.
// Its text is written to the file named by the first argument after every change. With a second
// argument "password" the field takes a password.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Dictation target"));
    auto* field = new QLineEdit;
    if (argc > 2 && QByteArray(argv[2]) == "password") field->setEchoMode(QLineEdit::Password);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(600, 120);
    QObject::connect(field, &QLineEdit::textChanged, [out](const QString& text) {
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(text.toUtf8());
        file.commit();
    });
    window.show();
    window.activateWindow();
    field->setFocus();
    // Keep the keyboard focus on the field, as a user's editor would.
    QTimer keepFocus;
    QObject::connect(&keepFocus, &QTimer::timeout, [&] {
        if (!window.isActiveWindow()) window.activateWindow();
        if (!field->hasFocus()) field->setFocus();
    });
    keepFocus.start(200);
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
