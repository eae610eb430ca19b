#include "print/dmImpressoraImpressao.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/os/IniFile.h"
#include "platform/os/SettingsStore.h"

QString TdmImpressoraImpressao::SecaoCaminhos() { return QStringLiteral("CaminhoImpressoras"); }

TdmImpressoraImpressao::TdmImpressoraImpressao() : padrao_(QPrinterInfo::defaultPrinterName()) {
  Carrega(QPrinterInfo::availablePrinterNames());
}

TdmImpressoraImpressao::TdmImpressoraImpressao(const QStringList& nomes, const QString& padrao) : padrao_(padrao) {
  Carrega(nomes);
}

void TdmImpressoraImpressao::Carrega(const QStringList& nomes) {
  impressoras_.clear();
  const os::IniFile ini(os::SettingsStore::FilePath());
  for (const QString& nome : nomes) {
    const QString caminho = ini.ReadString(SecaoCaminhos(), nome, QString()).trimmed();
    impressoras_.push_back({nome, caminho.isEmpty() ? nome : caminho});
  }
  // Names that are no printer but have a path (ports, shares).
  for (const QString& nome : ini.ReadSection(SecaoCaminhos())) {
    if (nomes.contains(nome)) continue;
    const QString caminho = ini.ReadString(SecaoCaminhos(), nome, QString()).trimmed();
    if (!caminho.isEmpty()) impressoras_.push_back({nome, caminho});
  }
  impressoras_.push_back({QStringLiteral("FILE"), QStringLiteral("FILE")});
}

QString TdmImpressoraImpressao::CaminhoImpressora(const QString& nome) const {
  for (const Impressora& i : impressoras_)
    if (i.Nome == nome) return i.Caminho;
  return nome;
}

QString TdmImpressoraImpressao::CaminhoPadrao() const {
  return padrao_.isEmpty() ? QString() : CaminhoImpressora(padrao_);
}

void InstalaImpressorasImpressao() { InstalaDmImpressora(std::make_unique<TdmImpressoraImpressao>()); }

QString CaminhoImpressoraPadrao() {
  TdmImpressora& lista = dmImpressora();
  if (auto* nossa = dynamic_cast<TdmImpressoraImpressao*>(&lista)) return nossa->CaminhoPadrao();
  const QString padrao = QPrinterInfo::defaultPrinterName();
  return padrao.isEmpty() ? QString() : lista.CaminhoImpressora(padrao);
}

bool ImprimeTextoImpressora(QPrinter& impressora, const QStringList& linhas) {
  QPainter p;
  if (!p.begin(&impressora)) return false;
  QFont fonte(QStringLiteral("Courier New"), 10);
  fonte.setStyleHint(QFont::TypeWriter);
  fonte.setFixedPitch(true);
  p.setFont(fonte);
  const QFontMetrics fm = p.fontMetrics();
  const int altura = impressora.pageLayout().paintRectPixels(impressora.resolution()).height();
  int y = 0;
  auto novaPagina = [&] {
    impressora.newPage();
    y = 0;
  };
  for (const QString& linha : linhas) {
    const QStringList partes = linha.split(QLatin1Char('\f'));
    for (int k = 0; k < partes.size(); ++k) {
      if (k > 0) novaPagina();
      QString texto;
      for (QChar c : partes.at(k))
        if (c.unicode() >= 0x20) texto += c;
      if (k > 0 && texto.isEmpty() && k == partes.size() - 1) continue;
      if (y > 0 && y + fm.lineSpacing() > altura) novaPagina();
      p.drawText(0, y + fm.ascent(), texto);
      y += fm.lineSpacing();
    }
  }
  return p.end();
}
