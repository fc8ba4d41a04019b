#pragma once
// For the two start-up children of the window benchmark, the program and the bare window: on the
// first paint of any widget, print "painted <resident KiB> <CPU ms>" and quit. Qt only, so the
// bare window links nothing of ours.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <cstdio>
#include <ctime>

namespace kestrin::bench {

inline long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

inline double CpuMillis() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The report is queued, so the whole first frame (every widget the same repaint covers) is
// painted before the process quits.
class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::printf("painted %ld %.2f\n", ResidentKiB(), CpuMillis());
                    std::fflush(stdout);
                    QApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool done_ = false;
};

}  // namespace kestrin::bench
