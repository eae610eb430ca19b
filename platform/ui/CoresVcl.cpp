#include "platform/ui/CoresVcl.h"

#include <QApplication>
#include <QPalette>
#include <array>

namespace coresVcl {

struct TIdentificador {
  ui::TCor cor;
  const char* nome;
};

// Every identifier the stored settings may carry, plain and system colours.
constexpr std::array<TIdentificador, 52> kTabela{{
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
    {ui::cores::Sistema(0), "clScrollBar"},
    {ui::cores::Sistema(1), "clBackground"},
    {ui::cores::Sistema(2), "clActiveCaption"},
    {ui::cores::Sistema(3), "clInactiveCaption"},
    {ui::cores::Sistema(4), "clMenu"},
    {ui::cores::Sistema(5), "clWindow"},
    {ui::cores::Sistema(6), "clWindowFrame"},
    {ui::cores::Sistema(7), "clMenuText"},
    {ui::cores::Sistema(8), "clWindowText"},
    {ui::cores::Sistema(9), "clCaptionText"},
    {ui::cores::Sistema(10), "clActiveBorder"},
    {ui::cores::Sistema(11), "clInactiveBorder"},
    {ui::cores::Sistema(12), "clAppWorkSpace"},
    {ui::cores::Sistema(13), "clHighlight"},
    {ui::cores::Sistema(14), "clHighlightText"},
    {ui::cores::Sistema(15), "clBtnFace"},
    {ui::cores::Sistema(16), "clBtnShadow"},
    {ui::cores::Sistema(17), "clGrayText"},
    {ui::cores::Sistema(18), "clBtnText"},
    {ui::cores::Sistema(19), "clInactiveCaptionText"},
    {ui::cores::Sistema(20), "clBtnHighlight"},
    {ui::cores::Sistema(21), "cl3DDkShadow"},
    {ui::cores::Sistema(22), "cl3DLight"},
    {ui::cores::Sistema(23), "clInfoText"},
    {ui::cores::Sistema(24), "clInfoBk"},
    {ui::cores::Sistema(26), "clHotLight"},
    {ui::cores::Sistema(27), "clGradientActiveCaption"},
    {ui::cores::Sistema(28), "clGradientInactiveCaption"},
    {ui::cores::Sistema(29), "clMenuHighlight"},
    {ui::cores::Sistema(30), "clMenuBar"},
}};

QColor DaPaleta(int n) {
  const QPalette p = QApplication::palette();
  switch (n) {
    case 2: case 13: case 27: case 29: return p.color(QPalette::Active, QPalette::Highlight);
    case 3: case 28: return p.color(QPalette::Inactive, QPalette::Highlight);
    case 5: case 24: return p.color(QPalette::Base);
    case 7: case 8: case 18: case 23: return p.color(QPalette::Text);
    case 9: case 14: return p.color(QPalette::HighlightedText);
    case 15: case 4: case 30: case 22: return p.color(QPalette::Button);
    case 16: return p.color(QPalette::Dark);
    case 17: case 19: return p.color(QPalette::Disabled, QPalette::Text);
    case 20: return p.color(QPalette::Light);
    case 21: case 6: return p.color(QPalette::Shadow);
    default: return p.color(QPalette::Window);
  }
}

}  // namespace coresVcl

namespace ui {

QString CorParaTexto(TCor cor) {
  for (const auto& i : coresVcl::kTabela)
    if (i.cor == cor) return QLatin1String(i.nome);
  return QStringLiteral("$") + QStringLiteral("%1").arg(static_cast<quint32>(cor), 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<TCor> TextoParaCor(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return std::nullopt;
  for (const auto& i : coresVcl::kTabela)
    if (t.compare(QLatin1String(i.nome), Qt::CaseInsensitive) == 0) return i.cor;
  bool ok = false;
  qint64 v = 0;
  if (t.startsWith(QLatin1Char('$'))) {
    const QString hex = t.mid(1);
    if (hex.isEmpty() || hex.size() > 8) return std::nullopt;
    v = static_cast<qint64>(hex.toUInt(&ok, 16));
  } else {
    v = t.toLongLong(&ok, 10);
    if (ok && (v < -2147483648LL || v > 0xFFFFFFFFLL)) ok = false;
  }
  if (!ok) return std::nullopt;
  return static_cast<TCor>(static_cast<quint32>(v));
}

QColor CorQt(TCor cor) {
  const auto u = static_cast<quint32>(cor);
  if ((u & 0xFF000000u) == 0xFF000000u) return coresVcl::DaPaleta(static_cast<int>(u & 0xFFu));
  return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF));
}

TCor CorDeQt(const QColor& cor) {
  return static_cast<TCor>(static_cast<quint32>(cor.red()) | (static_cast<quint32>(cor.green()) << 8) |
                           (static_cast<quint32>(cor.blue()) << 16));
}

}  // namespace ui
