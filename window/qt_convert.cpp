// Lossless conversion between name bytes and QString: valid UTF-8 decodes as usual, any other
// byte b becomes U+DC00 + b and encodes back to b.
#include "window/qt_convert.h"

#include <QByteArray>
#include <QStandardPaths>
#include <cstdint>
#include <string>

namespace veskar1::window {

namespace {

constexpr char16_t kKeptByteBase = 0xDC00;  // U+DC80..U+DCFF: a byte 0x80..0xFF kept as it was
constexpr char16_t kReplacement = 0xFFFD;

bool IsKeptByte(char16_t c) { return c >= kKeptByteBase + 0x80 && c <= kKeptByteBase + 0xFF; }

// The length of the valid UTF-8 sequence at bytes[i] and its code point, or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF are not).
int Utf8Sequence(std::string_view bytes, std::size_t i, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t lead = byte(i);
  int length;
  char32_t min;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Decodes bytes; a byte outside valid UTF-8 becomes kept(byte).
template <typename Kept>
QString Decode(std::string_view bytes, Kept kept) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code = 0;
    if (const int length = Utf8Sequence(bytes, i, code); length > 0) {
      text += QString::fromUcs4(&code, 1);
      i += static_cast<std::size_t>(length);
    } else {
      text += QChar(kept(static_cast<std::uint8_t>(bytes[i])));
      ++i;
    }
  }
  return text;
}

std::string Encode(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (IsKeptByte(c)) {
      bytes += static_cast<char>(c - kKeptByteBase);
      continue;
    }
    // Everything else as UTF-8; a stray surrogate of another kind as U+FFFD.
    qsizetype length = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      length = 2;
    }
    const QString piece =
        QChar::isSurrogate(c) && length == 1 ? QString(QChar(kReplacement)) : text.mid(i, length);
    bytes += piece.toUtf8().toStdString();
    i += length - 1;
  }
  return bytes;
}

}  // namespace

QString ToQString(std::string_view utf8) {
  return Decode(utf8, [](std::uint8_t) { return kReplacement; });
}

QString FromNativeBytes(std::string_view bytes) {
  return Decode(bytes, [](std::uint8_t b) { return static_cast<char16_t>(kKeptByteBase + b); });
}

#if defined(_WIN32)
// Windows names files in UTF-16, which QString holds as it is.
std::filesystem::path ToPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}
QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}
QString FromLocalFileUrl(const QUrl& url) {
  return url.isLocalFile() ? url.toLocalFile() : QString();
}
#else
std::filesystem::path ToPath(const QString& path) { return std::filesystem::path(Encode(path)); }
QString FromPath(const std::filesystem::path& path) { return FromNativeBytes(path.native()); }
QString FromLocalFileUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The path's percent-encoded form carries the name's bytes; toLocalFile() would decode them as
  // UTF-8 and lose the others.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return FromNativeBytes(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
#endif

QString ShownText(QString text) {
  for (QChar& c : text) {
    if (IsKeptByte(c.unicode())) c = QChar(kReplacement);
  }
  return text;
}

QString UserConfigFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

}  // namespace veskar1::window
