// ruvalo_desktopbench: the desktop search service and the phone's contacts.
//
//   ruvalo_desktopbench vcard N          N vCards (one .vcf, and one file a card
//                                        as KDE Connect keeps them) against
//                                        friends.txt with N lines
//   ruvalo_desktopbench provider [N]     N queries (default 1000) against the
//                                        service on the session bus
//
// vcard prints "vcard wall: cards=… friends=… onefile=… parse=… kdeconnect=…
// limit=…" in ms, and the same as "vcard cpu:" in the thread's CPU time
// (medians of 5 runs; limit = friends + 100). provider prints the first
// call (the bus starting the service and its load) and the median and p95 of
// one query as each desktop makes it: GNOME Shell's GetInitialResultSet with
// GetResultMetas, and KRunner's Match.

#include "bench/printingreporter.h"
#include "core/contacts/phonecontacts.h"
#include "core/contacts/vcardreader.h"
#include "core/directories/loaders.h"
#include "searchprovider/krunneradaptor.h"
#include "searchprovider/searchservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Runs = 5;

const char *const Families[]
    = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Волков", "Зайцев"};
const char *const Names[] = {"Иван", "Пётр", "Сергей", "Анна", "Мария", "Ольга", "Дмитрий", "Елена", "Юрий"};
const char *const Groups[] = {"Работа", "Семья", "Друзья", "Соседи", "Дача"};

QByteArray qp(const QByteArray &text)
{
    QByteArray out;
    for (const char c : text)
        out += '=' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
    return out;
}

// Card i in one of the three shapes phones and address books export.
QByteArray card(int i)
{
    const QByteArray family = Families[i % 8];
    const QByteArray name = QByteArray(Names[i % 9]) + ' ' + family + ' ' + QByteArray::number(i);
    const QByteArray number
        = "+7 9" + QByteArray::number(10 + i % 90) + ' ' + QByteArray::number(1000000 + i);
    const QByteArray group = Groups[i % 5];
    switch (i % 3) {
    case 0:
        return "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qp(family)
            + ";;;;\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qp(name) + "\r\nTEL;CELL:" + number
            + "\r\nTEL;HOME:8 342 212-" + QByteArray::number(1000 + i % 9000) + "\r\nEND:VCARD\r\n";
    case 1:
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + family + ";;;;\r\nFN:" + name
            + "\r\nitem1.TEL;type=CELL;type=pref:" + number
            + "\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\nCATEGORIES:" + group + "\r\nEND:VCARD\r\n";
    default:
        return "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + name + "\r\nTEL;VALUE=uri;TYPE=cell:tel:"
            + QByteArray(number).replace(' ', '-') + "\r\nCATEGORIES:" + group + "\r\nEND:VCARD\r\n";
    }
}

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Medians of the wall time and of the thread's CPU time, in ms. On a busy
// machine the CPU time is the steadier measure of the work itself.
struct Timing
{
    double wall;
    double cpu;
};

template<typename Step> Timing medianMs(Step step)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        const double cpu = threadCpuMs();
        timer.start();
        step();
        walls.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpus.push_back(threadCpuMs() - cpu);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[Runs / 2], cpus[Runs / 2]};
}

int runVCard(int count)
{
    QTemporaryDir dir;
    QByteArray friends;
    QByteArray all;
    for (int i = 0; i < count; ++i) {
        const QByteArray one = card(i);
        all += one;
        if (!write(dir.filePath(u"kpeoplevcard/kdeconnect-bench/%1.vcf"_s.arg(i)), one))
            return 1;
        friends += QByteArray(Groups[i % 5]) + '#' + Names[i % 9] + ' ' + Families[i % 8] + ' '
            + QByteArray::number(i) + "#+7 9" + QByteArray::number(10 + i % 90) + ' '
            + QByteArray::number(1000000 + i) + '\n';
    }
    if (!write(dir.filePath(u"app/friends.txt"_s), friends)
        || !write(dir.filePath(u"contacts/all.vcf"_s), all))
        return 1;

    PrintingReporter reporter;
    const QString appDir = dir.filePath(u"app/"_s);
    RecordList list;
    const Timing friendsMs = medianMs([&] { LoadFriends(appDir, list, reporter); });
    // The reading alone, without the lists' sort.
    const Timing parse = medianMs([&] { ParseVCards(all); });
    DirectoryLists lists;
    const Timing oneFile = medianMs([&] { LoadPhoneContacts({dir.filePath(u"contacts"_s), {}}, lists); });
    const int oneFileCount = lists.shPhone.count();
    const Timing kdeConnect = medianMs([&] {
        LoadPhoneContacts({{}, dir.filePath(u"kpeoplevcard"_s)}, lists);
    });
    std::printf("records: friends=%d onefile=%d kdeconnect=%d broken=%d\n", list.count(), oneFileCount,
                lists.shPhone.count(), lists.phoneContacts.brokenCards);
    for (double Timing::*field : {&Timing::wall, &Timing::cpu}) {
        std::printf("vcard %s: cards=%d friends=%.2f onefile=%.2f parse=%.2f kdeconnect=%.2f limit=%.2f\n",
                    field == &Timing::wall ? "wall" : "cpu", count, friendsMs.*field, oneFile.*field,
                    parse.*field, kdeConnect.*field, friendsMs.*field + 100);
    }
    return oneFileCount == count && lists.shPhone.count() == count ? 0 : 1;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

int runProvider(int count)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    RegisterKRunnerTypes();
    // The first interface's introspection is the call that starts the service.
    QElapsedTimer timer;
    timer.start();
    QDBusInterface gnome(SearchServiceName.toString(), SearchObjectPath.toString(),
                         u"org.gnome.Shell.SearchProvider2"_s, bus);
    QDBusInterface krunner(SearchServiceName.toString(), SearchObjectPath.toString(), u"org.kde.krunner1"_s,
                           bus);
    const QStringList queries {u"+7 912 345-67-89"_s, u"Пермь"_s, u"8 (342) 212-34-56"_s, u"Германия"_s,
                               u"89031234567"_s,      u"моск"_s,  u"+49 30 1234567"_s,    u"ка"_s,
                               u"+7 495 123-45-67"_s, u"Фра"_s};
    const QDBusReply<QStringList> first = gnome.call(u"GetInitialResultSet"_s, QStringList {queries.first()});
    const double startMs = double(timer.nsecsElapsed()) / 1e6;
    if (!first.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(first.error().message()));
        return 1;
    }
    std::vector<double> gnomeMs;
    std::vector<double> krunnerMs;
    for (int i = 0; i < count; ++i) {
        const QString &query = queries[i % queries.size()];
        timer.start();
        const QDBusReply<QStringList> ids
            = gnome.call(u"GetInitialResultSet"_s, query.split(u' ', Qt::SkipEmptyParts));
        gnome.call(u"GetResultMetas"_s, ids.value());
        gnomeMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        const QDBusReply<RemoteMatches> matches = krunner.call(u"Match"_s, query);
        krunnerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!ids.isValid() || !matches.isValid())
            return 1;
    }
    std::printf("provider: queries=%d first=%.1f gnome-median=%.2f gnome-p95=%.2f krunner-median=%.2f "
                "krunner-p95=%.2f\n",
                count, startMs, percentile(gnomeMs, 0.5), percentile(gnomeMs, 0.95),
                percentile(krunnerMs, 0.5), percentile(krunnerMs, 0.95));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "vcard") == 0)
        return runVCard(std::atoi(argv[2]));
    if (argc >= 2 && std::strcmp(argv[1], "provider") == 0)
        return runProvider(argc >= 3 ? std::atoi(argv[2]) : 1000);
    std::fprintf(stderr, "usage: ruvalo_desktopbench vcard N\n       ruvalo_desktopbench provider [N]\n");
    return 2;
}
