#include "settings/settings.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringDecoder>
#include <climits>
#include <filesystem>
#include <string>

#include "settings/configuration.h"

namespace kestrin {

Q_LOGGING_CATEGORY(SettingsLog, "kestrin.settings")

namespace {

// Text read from a file: UTF-8 when it is valid UTF-8, otherwise the single-byte code page the
// file was most likely saved in (the system's on Windows, Latin-1 elsewhere).
QString FileText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
#else
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
#endif
}

// File names are appended to the prefix directly, so a folder ends with a separator.
QString FolderPrefix(const QString& folder) {
    const QString native = QDir::toNativeSeparators(folder);
    return native.endsWith(QDir::separator()) ? native : native + QDir::separator();
}

QString DefaultImageFolder(const QString& programFolder) {
    if (QFileInfo(programFolder).isWritable()) return programFolder;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) return programFolder;
    // A failure shows when the screenshot is saved, with the path it tried.
    QDir().mkpath(pictures);
    return pictures;
}

// The package links conf.ini into the program folder from /etc: name the file to edit, even
// when the operator has removed it.
QString FileToEdit(const QFileInfo& file) {
    if (file.exists()) return file.canonicalFilePath();
    if (file.isSymLink()) return file.symLinkTarget();
    return file.absoluteFilePath();
}

// "~/Pictures/" as a shell would read it, for those who write paths that way.
QString ExpandHome(const QString& path) {
    if (path == u"~" || path.startsWith(QStringLiteral("~/")) ||
        path.startsWith(QStringLiteral("~\\")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The longest path the system opens; a longer IMAGE_PATH can only fail, slowly.
constexpr qsizetype LongestPath =
#ifdef PATH_MAX
    PATH_MAX;
#else
    4096;
#endif

}  // namespace

std::filesystem::path LocalPath(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

QString ReadSoundDevice(const QString& programFolder) {
    const QString file =
        QDir(programFolder).filePath(QString::fromLatin1(ConfigurationFileName.data()));
    return FileText(ReadConfiguration(LocalPath(file), Configuration{}).settings.soundDevice);
}

Settings ReadSettings(const QString& programFolder) {
    const QFileInfo file(
        QDir(programFolder).filePath(QString::fromLatin1(ConfigurationFileName.data())));
    const auto [read, failure] = ReadConfiguration(LocalPath(file.filePath()), Configuration{});
    // The file is optional and a bad one leaves the defaults, so start-up goes on; the log says
    // why.
    if (failure) {
        qCWarning(SettingsLog, "%s could not be read (%s); the screenshot defaults apply",
                  qUtf8Printable(file.filePath()), failure->c_str());
    }

    Settings settings;
    settings.screenshotButtonVisible = read.screenshotButtonVisible;
    settings.fldigiAddress = FileText(read.fldigiAddress);
    settings.soundDevice = FileText(read.soundDevice);
    settings.sids = read.sids;
    const QString imagePath = ExpandHome(FileText(read.imagePath));
    const bool tooLong = imagePath.toUtf8().size() >= LongestPath;
    if (tooLong) {
        qCWarning(SettingsLog,
                  "IMAGE_PATH in %s is longer than the %lld bytes a path may have; screenshots go "
                  "to the default folder",
                  qUtf8Printable(file.filePath()), static_cast<long long>(LongestPath));
    }
    settings.imagePath =
        read.imagePathSet && !tooLong ? imagePath : FolderPrefix(DefaultImageFolder(programFolder));
    settings.configurationFile = QDir::toNativeSeparators(FileToEdit(file));
    return settings;
}

}  // namespace kestrin
