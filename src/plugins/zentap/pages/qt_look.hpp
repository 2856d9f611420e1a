// Colours and conversions shared by the Qt pages.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>

namespace zentap::pages {

inline const QColor kPanelColor{0xB9, 0xBD, 0xCB};
inline const QColor kFieldColor{0x5B, 0x74, 0xBB};
inline const QColor kFieldTextColor{0xF7, 0xFE, 0x9E};
inline const QColor kInvalidColor{Qt::red};
inline const QColor kButtonFace{0xD4, 0xD0, 0xC8};
inline const QColor kInactiveCaption{0x80, 0x80, 0x80};
inline const QColor kShadow{0x80, 0x80, 0x80};

// The model keeps 8-bit texts (the unit's degree sign is the byte 0xB0).
inline QString ToQt(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQt(const QString& text) { return text.toLatin1().toStdString(); }

// 0x00BBGGRR
inline QColor ToQColor(std::int32_t c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline std::int32_t FromQColor(const QColor& c) {
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

inline QFont ArialFont(int pointSize, bool bold = false) {
  QFont font("Arial", pointSize);
  font.setBold(bold);
  return font;
}

// The look of edit and combo fields: blue with bold yellow text, or red when invalid.
inline QString FieldStyle(bool valid) {
  return QString("background-color: %1; color: %2; font-weight: bold;")
      .arg((valid ? kFieldColor : kInvalidColor).name(), kFieldTextColor.name());
}

}  // namespace zentap::pages
