#pragma once
// The pieces of the screenshot command: the day's file name, writing the bitmap and starting
// the external converter that turns it into a cropped PNG.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class QImage;

namespace kestrin {

inline constexpr const char* ConverterProgram = "nconvert";
inline constexpr const char* ConverterMissingMessage = "nconvert.exe not found";

// imagePath + "kestrin_DDMMYYYY.bmp": one name per day, a second screenshot overwrites the first.
QString ScreenshotFileName(const QString& imagePath, QDate day);

// PNG output, the window background (240,240,240) transparent, at most 256 colours, quiet,
// the input box cropped off, and the bitmap deleted once converted. The path is one argument.
QStringList ConverterArguments(const QString& bitmapPath);

// Writes the image as a Windows bitmap, whole or not at all; a symlink in its place is replaced,
// not followed. On failure, the system's reason.
std::optional<QString> SaveBitmap(const QImage& image, const QString& path);

// Starts the converter in a minimised window without waiting for it. On failure (not found on
// the program search path), why it could not be started. No shell is involved.
std::optional<QString> StartConverter(const QString& program, const QStringList& arguments);

}  // namespace kestrin
