#include "emulator/jobs/job_queue.h"
#include "shell/Main.h"

#include <QApplication>

// The version block generated for this executable (see CMakeLists.txt); read
// here once so that no linker can drop it.
extern "C" const char vesk_version_block[];

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("vesk_sql");
    if (vesk_version_block[0] == '\0')
        return 1;
    // The embedded instances live in this process, so their job queues run
    // here while the program is up, as an Oracle server runs its jobs.
    vesk::emu::jobs::JobQueue::runJobsInThisProcess(true);

    // The main window is the only window created at start; every other one
    // is created on demand, and the program ends when the main window closes.
    TfmMain main;
    QObject::connect(&main, &TfmMain::programEnds, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    main.show();
    return app.exec();
}
