// The open dialog as a user meets it, on a real desktop (with-openbox.sh): the
// program's own start-up runs in a process of its own with the user's locale and
// a home folder of its own, and the drop box and the dialog's entries are clicked
// through the X server as a hand would. The dialog speaks the user's language
// (where the toolkit has a translation for it) beside the program's own French
// texts and English menus, and a run leaves nothing behind for the next one: no
// file under the home folder, no earlier folders in the dialog. Without a window
// manager they are skipped.
//
// The process is this test program started with kProbe: it runs the program's
// start-up and event loop as the program does, and says, one line at a time on
// its standard output, where the drop box is and what the open dialog shows.
#include "SecondProgram.h"
#include "X11Desktop.h"

#include "app/App.h"
#include "app/Controls.h"
#include "app/MainMenuBar.h"
#include "app/Resources.h"
#include "app/Startup.h"
#include "app/wMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <map>
#include <optional>

using namespace qmk;
using namespace qmk::test;

namespace {

constexpr char kProbe[] = "--probe-open-dialog";
constexpr int kTimeoutMs = 60000;

// --- In the program -----------------------------------------------------------------------

// Says each kind of line again only when what it says has changed.
void sayChanged(const QString& kind, const QString& what) {
    static std::map<QString, QString> said;
    if (auto it = said.find(kind); it != said.end() && it->second == what)
        return;
    said[kind] = what;
    say((kind + " " + what).toUtf8());
}

QString centre(const QWidget& w, const QRect& r) {
    const QPoint at = w.mapToGlobal(r.center());
    return QString("%1 %2").arg(at.x()).arg(at.y());
}

QString withoutMarks(QString text) {
    return text.remove('&');
}

void reportMainWindow() {
    const App* app = App::instance();
    wMain* w = app ? app->mainWindow() : nullptr;
    // Once the window manager has placed it and given it the focus.
    if (!w || QApplication::activeWindow() != w)
        return;
    QStringList menus;
    for (const QAction* a : MainMenuBar::instance()->actions())
        menus << a->text();
    sayChanged("menus", menus.join(","));
    sayChanged("caption", w->stDrop()->text());
    sayChanged("drop-box", centre(*w->ccDropFile(), w->ccDropFile()->rect()));
}

void reportDialog() {
    static bool seen = false;
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
            dialog = d;
    if (!dialog) {
        if (seen)
            sayChanged("dialog", "closed");
        return;
    }
    // Once the window manager has placed it and given it the focus, as it does
    // with a dialog of the active window.
    if (QApplication::activeWindow() != dialog)
        return;
    seen = true;
    sayChanged("dialog", "open");
    auto text = [dialog](const char* name) {
        const QLabel* l = dialog->findChild<QLabel*>(name);
        return l ? withoutMarks(l->text()) : QString("?");
    };
    const QComboBox* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    sayChanged("texts", QStringList({withoutMarks(dialog->windowTitle()), text("lookInLabel"),
                                     text("fileNameLabel"), text("fileTypeLabel"),
                                     types ? types->currentText() : "?"})
                            .join("|"));
    QStringList buttons;
    if (const auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox"))
        for (QAbstractButton* b : box->buttons()) {
            buttons << withoutMarks(b->text());
            // By what it does, in any language.
            const auto role = box->buttonRole(b);
            if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::RejectRole)
                sayChanged(role == QDialogButtonBox::AcceptRole ? "button open" : "button cancel",
                           centre(*b, b->rect()));
        }
    sayChanged("buttons", buttons.join("|"));
    sayChanged("folder", dialog->directory().absolutePath());
    sayChanged("history", dialog->history().join("|"));
    QStringList places;
    if (const QComboBox* lookIn = dialog->findChild<QComboBox*>("lookInCombo"))
        for (int i = 0; i < lookIn->count(); ++i)
            places << lookIn->itemText(i);
    sayChanged("places", places.join("|"));
    // The entries of the folder that are on the screen, in the view shown.
    for (const char* name : {"listView", "treeView"}) {
        const auto* view = dialog->findChild<QAbstractItemView*>(name);
        if (!view || !view->isVisible() || !view->model())
            continue;
        const QModelIndex root = view->rootIndex();
        QStringList entries;
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            const QModelIndex index = view->model()->index(row, 0, root);
            const QRect r = view->visualRect(index);
            if (r.isValid() && view->viewport()->rect().contains(r.center()))
                entries << index.data().toString() + " " + centre(*view->viewport(), r);
        }
        sayChanged("entries", entries.join("|"));
    }
}

int probe(char* program) {
    SetResourcesFolder(QMK_RESOURCES_DIR);
    WatchStartup([](StartupStep step) {
        if (step != StartupStep::EventLoop)
            return;
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] {
            reportMainWindow();
            reportDialog();
        });
        timer->start(50);
    });
    char* argv[] = {program, nullptr};
    const int code = RunApplication(1, argv, [](int) {});
    say(QString("exit %1").arg(code).toUtf8());
    return 0;
}

// --- In the test --------------------------------------------------------------------------

// A run of the program, and what it has said so far.
class Run {
  public:
    explicit Run(const QProcessEnvironment& env) {
        QObject::connect(&p_, &QProcess::readyReadStandardOutput, &p_, [this] {
            while (p_.canReadLine())
                lines_ << QString::fromUtf8(p_.readLine()).chopped(1);
        });
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.setProcessEnvironment(env);
        p_.start(QCoreApplication::applicationFilePath(), {kProbe});
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        // What it said, for a failure's report.
        if (QTest::currentTestFailed())
            qInfo().noquote() << "the program said:\n " << lines_.join("\n  ");
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }

    uint32_t pid() const { return uint32_t(p_.processId()); }
    bool finished() const { return p_.state() == QProcess::NotRunning; }

    // What the last line of a kind said; none before the first.
    std::optional<QString> last(const QString& kind) const {
        for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
            if (it->startsWith(kind + " "))
                return it->mid(kind.size() + 1);
        return std::nullopt;
    }
    QString now(const QString& kind) const { return last(kind).value_or("-"); }

    // Where the last line of a kind put a thing named first, such as an entry of
    // the dialog's folder: "entries Archives 640 165|…".
    std::optional<QPoint> where(const QString& kind, const QString& name) const {
        for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
            for (const QString& part :
                 it->startsWith(kind + " ") ? it->mid(kind.size() + 1).split('|') : QStringList()) {
                const QStringList w = part.split(' ');
                if (w.size() >= 2 && w.mid(0, w.size() - 2).join(' ') == name)
                    return QPoint(w[w.size() - 2].toInt(), w.last().toInt());
            }
        return std::nullopt;
    }

  private:
    QProcess p_;
    QStringList lines_;
};

// Every file and folder under a folder, with the size of each file.
QStringList listing(const QString& folder) {
    QStringList all;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo f = it.fileInfo();
        all << QDir(folder).relativeFilePath(f.filePath()) +
                   (f.isDir() ? QString("/") : QString(" %1").arg(f.size()));
    }
    all.sort();
    return all;
}

} // namespace

class OpenDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<x11::Desktop> desktop_;

    // A user of the locale, in a home folder of the base folder's that holds the
    // folder "Archives" with a document in it. The user's configuration and cache
    // folders are the home folder's own; the runtime folder is outside it.
    static QProcessEnvironment user(const QTemporaryDir& base, const QString& locale) {
        const QString home = base.filePath("home"), runtime = base.filePath("runtime");
        if (!QDir(home).exists()) {
            QDir().mkpath(home + "/Archives");
            QFile doc(home + "/Archives/Compta 2019.qmkx");
            doc.open(QIODevice::WriteOnly);
            QDir().mkdir(runtime);
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "XDG_CONFIG_HOME",
                                 "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.remove(name);
        // The toolkit's own dialog, not one that a desktop's theme would supply.
        for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            env.remove(name);
        env.insert("LANG", locale);
        env.insert("HOME", home);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }

    // The user clicks the drop box of the run's main window, and the open dialog
    // comes up in its start folder.
    bool openDialog(const Run& run) {
        if (!QTest::qWaitFor([&] { return run.last("drop-box").has_value(); }, kTimeoutMs))
            return false;
        const std::optional<QPoint> box = run.where("drop-box", "");
        return box && desktop_->click(box->x(), box->y()) &&
               QTest::qWaitFor([&] { return run.now("dialog") == "open" && run.last("folder"); },
                               kTimeoutMs);
    }

    // The user closes the dialog with its cancel button, then the main window
    // through the window manager; the run ends by itself.
    bool cancelAndQuit(const Run& run) {
        const std::optional<QPoint> at = run.where("button", "cancel");
        if (!at || !desktop_->click(at->x(), at->y()) ||
            !QTest::qWaitFor([&] { return run.now("dialog") == "closed"; }, kTimeoutMs))
            return false;
        const uint32_t window = desktop_->windowOf(run.pid(), "Quillmark Pro Converter");
        if (!window)
            return false;
        desktop_->requestClose(window);
        return QTest::qWaitFor([&] { return run.finished(); }, kTimeoutMs) &&
               run.now("exit") == "0";
    }

  private slots:
    void initTestCase() {
        const char* whyNot = nullptr;
        desktop_ = x11::managedDesktop(whyNot);
        if (!desktop_)
            QSKIP(whyNot);
    }

    // The dialog's own texts in the user's language, where the toolkit has a
    // translation for it, else its English; the program's caption stays French
    // and its menus English whatever the locale.
    void dialogInTheUsersLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("French") << "fr_FR.UTF-8"
                                << "Ouvrir|Voir dans :|Nom de fichier :|Fichiers de type :|"
                                   "Tous les fichiers (*)"
                                << "Annuler";
        QTest::newRow("no translation (Swedish)")
            << "sv_SE.UTF-8"
            << "Open|Look in:|File name:|Files of type:|All Files (*)"
            << "Cancel";
    }
    void dialogInTheUsersLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, texts);
        QFETCH(QString, cancel);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        Run run(user(base, locale));
        QVERIFY(openDialog(run));
        QTRY_COMPARE_WITH_TIMEOUT(run.now("texts"), texts, kTimeoutMs);
        QVERIFY2(run.now("buttons").split('|').contains(cancel), qPrintable(run.now("buttons")));
        QCOMPARE(run.now("caption"), QString("Déposez votre fichier ici"));
        QCOMPARE(run.now("menus"), QString("&File,&Edit"));
        QVERIFY(cancelAndQuit(run));
    }

    // A first run's dialog goes into a folder and is cancelled, the run quits: it
    // has written nothing under the home folder (but the single instance's
    // private folder in its cache, where the runtime folder cannot hold its
    // socket), and the next run's dialog opens in the home folder with no place
    // of the first run in its list.
    void nothingKeptForTheNextRun() {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QProcessEnvironment env = user(base, "fr_FR.UTF-8");
        const QString home = env.value("HOME");
        const QStringList before = listing(home);
        {
            Run first(env);
            QVERIFY(openDialog(first));
            QCOMPARE(first.now("folder"), home);
            QTRY_VERIFY_WITH_TIMEOUT(first.where("entries", "Archives"), kTimeoutMs);
            const QPoint archives = *first.where("entries", "Archives");
            QVERIFY(desktop_->click(archives.x(), archives.y()));
            const std::optional<QPoint> open = first.where("button", "open");
            QVERIFY(open);
            QVERIFY(desktop_->click(open->x(), open->y()));
            QTRY_COMPARE_WITH_TIMEOUT(first.now("folder"), home + "/Archives", kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(first.now("places").contains(home + "/Archives"), kTimeoutMs);
            QVERIFY(cancelAndQuit(first));
        }
        QStringList after = listing(home);
        after.removeIf([](const QString& p) {
            return p.startsWith(".cache/quillmark-pro-converter/") || p == ".cache/";
        });
        QCOMPARE(after.join(", "), before.join(", "));

        Run second(env);
        QVERIFY(openDialog(second));
        QCOMPARE(second.now("folder"), home);
        QTRY_VERIFY_WITH_TIMEOUT(second.where("entries", "Archives"), kTimeoutMs);
        QCOMPARE(second.now("history"), home);
        QVERIFY2(!second.now("places").contains("Archives"), qPrintable(second.now("places")));
        QVERIFY(cancelAndQuit(second));
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kProbe) == 0)
        return probe(argv[0]);
    QApplication app(argc, argv);
    OpenDialogTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_opendialog.moc"
