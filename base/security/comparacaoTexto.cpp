/*
 * Compares two line sources, a list or a file read as CP1252, and builds a three-column grid:
 * labels, left lines and right lines, with row 0 as header. Compara alternates AvancaIguais, which
 * walks equal rows, with Ressincroniza, which finds where the sides meet again and pads one of
 * them with blank rows. LeRestante then takes in what is left. The navigation methods read only
 * the marks in the label column, so Compara has to run before them.
 */
#include "base/security/comparacaoTexto.h"

#include <QFile>

#include "platform/Exception.h"
#include "platform/os/Codec.h"

bool TFonteLista::Proxima(QString& linha) {
  if (pos_ >= linhas_.size()) return false;
  linha = linhas_.at(pos_++);
  return true;
}

TFonteArquivo::TFonteArquivo(const QString& arquivo) : nome_(arquivo), arquivo_(std::make_unique<QFile>(arquivo)) {
  if (!arquivo_->open(QIODevice::ReadOnly))
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Abrir, nome_, *arquivo_));
}

TFonteArquivo::~TFonteArquivo() = default;

bool TFonteArquivo::Proxima(QString& linha) {
  if (arquivo_->atEnd()) return false;
  QByteArray bytes = arquivo_->readLine();
  // An empty line of the file still arrives with its line break, so an empty buffer with an error
  // set means the read failed.
  if (bytes.isEmpty() && arquivo_->error() != QFileDevice::NoError)
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Ler, nome_, *arquivo_));
  if (bytes.endsWith('\n')) bytes.chop(1);
  if (bytes.endsWith('\r')) bytes.chop(1);
  linha = os::FromCp1252(bytes);
  return true;
}

// ---- reading ---------------------------------------------------------------------

bool TComparacaoTexto::Leitor::Le(QString& linha) {
  if (seguinte) {
    linha = *seguinte;
    seguinte.reset();
    return true;
  }
  if (acabou) return false;
  if (!fonte->Proxima(linha)) {
    acabou = true;
    return false;
  }
  return true;
}

// Knows the end only by asking the source for a line, which it keeps in seguinte so that the next
// Le hands it out instead of losing it.
bool TComparacaoTexto::Leitor::Fim() {
  if (seguinte) return false;
  if (acabou) return true;
  QString linha;
  if (!fonte->Proxima(linha)) {
    acabou = true;
    return true;
  }
  seguinte = linha;
  return false;
}

void TComparacaoTexto::Garante(int linhas) {
  for (QStringList& c : colunas_)
    while (c.size() < linhas) c.append(QString());
}

bool TComparacaoTexto::LeLinha(int lado) {
  QString linha;
  if (!leitores_[lado].Le(linha)) return false;
  const int r = ++lidas_[lado];
  Garante(r + 1);
  colunas_[1 + lado][r] = linha;
  // The two leading blanks leave room for the mark: Marca turns "  12" into "x 12".
  if (lado == 0) colunas_[0][r] = QStringLiteral("  ") + QString::number(++contador_);
  return true;
}

bool TComparacaoTexto::Terminou(int lado, int candidata) {
  return candidata >= lidas_[lado] && leitores_[lado].Fim();
}

void TComparacaoTexto::Marca(int linha) {
  QString& c = colunas_[0][linha];
  if (c.isEmpty())
    c = QStringLiteral("x");
  else
    c[0] = QLatin1Char('x');
}

bool TComparacaoTexto::Diferente(int linha) const {
  if (linha <= 0 || linha >= Linhas()) return false;
  const QString& c = colunas_[0].at(linha);
  return !c.isEmpty() && c.at(0) != QLatin1Char(' ');
}

// ---- the walk ----------------------------------------------------------------------

void TComparacaoTexto::Compara(TFonteLinhas& esquerda, TFonteLinhas& direita, const QString& nomeEsquerda,
                               const QString& nomeDireita) {
  for (QStringList& c : colunas_) c.clear();
  leitores_[0] = Leitor();
  leitores_[0].fonte = &esquerda;
  leitores_[1] = Leitor();
  leitores_[1].fonte = &direita;
  lidas_[0] = lidas_[1] = 0;
  alinhada_ = 0;
  contador_ = 0;
  colunas_[0] << QStringLiteral("Arq: ");
  colunas_[1] << nomeEsquerda.toLower();
  colunas_[2] << nomeDireita.toLower();
  while (AvancaIguais() == Avanco::Diferenca)
    if (!Ressincroniza()) break;
  LeRestante();
}

TComparacaoTexto::Avanco TComparacaoTexto::AvancaIguais() {
  for (int r = alinhada_ + 1;; ++r) {
    for (int lado = 0; lado < 2; ++lado)
      while (lidas_[lado] < r)
        if (!LeLinha(lado)) return Avanco::Fim;
    if (colunas_[1][r] != colunas_[2][r]) return Avanco::Diferenca;
    alinhada_ = r;
  }
}

// Two equal lines in a row are asked for, so a single common line such as a lone brace does not
// realign the sides.
int TComparacaoTexto::ProcuraPar(int lado, int de, int ate, const QString& primeira, const QString& segunda) const {
  const QStringList& c = colunas_[1 + lado];
  for (int d = de; d <= ate && d + 1 <= lidas_[lado]; ++d)
    if (c.at(d) == primeira && c.at(d + 1) == segunda) return d;
  return -1;
}

void TComparacaoTexto::InsereVazias(int lado, int linha, int quantas) {
  if (quantas <= 0) return;
  for (int i = 0; i < quantas; ++i) {
    colunas_[1 + lado].insert(linha, QString());
    // The left side's labels go down with its lines; the rows left behind
    // hold no left line.
    if (lado == 0) colunas_[0].insert(linha, QStringLiteral("x"));
  }
  // lidas_ counts rows filled, blanks included, so the next LeLinha still writes to the right row.
  lidas_[lado] += quantas;
  // What lay below the side's last line was padding: the grid is as long as
  // the longer side.
  const int linhas = std::max(lidas_[0], lidas_[1]) + 1;
  for (QStringList& c : colunas_)
    if (c.size() > linhas) c.resize(linhas);
  Garante(linhas);
}

// Example with left A B C and right X A B C: the first rows differ, and both sides are read to row
// 2. The left moves to row 3 and looks for B C on the right in vain. The right moves to row 3 and
// finds its A B at left row 1, so one blank goes in there, row 1 is marked and alinhada_ becomes
// 3.
bool TComparacaoTexto::Ressincroniza() {
  int candidata[2] = {alinhada_ + 2, alinhada_ + 2};
  for (int lado = 0; lado < 2; ++lado)
    while (lidas_[lado] < candidata[lado])
      if (!LeLinha(lado)) return false;
  bool fim[2] = {Terminou(0, candidata[0]), Terminou(1, candidata[1])};
  int atual = fim[0] ? 1 : 0;
  int achada = -1;
  while (!(fim[0] && fim[1])) {
    ++candidata[atual];
    if (lidas_[atual] < candidata[atual]) LeLinha(atual);  // the side had not ended: there is a line
    fim[atual] = Terminou(atual, candidata[atual]);
    const int outro = 1 - atual;
    const QStringList& c = colunas_[1 + atual];
    achada = ProcuraPar(outro, alinhada_ + 1, candidata[outro] - 1, c.at(candidata[atual] - 1),
                        c.at(candidata[atual]));
    if (achada >= 0) break;
    if (!fim[outro]) atual = outro;
  }
  if (achada < 0) {
    for (int r = alinhada_ + 1; r < Linhas(); ++r) Marca(r);
    return false;
  }
  // The sides take turns, so the side that found the pair is never behind
  // the other: the pair moves down (or stays) to the finder's rows.
  InsereVazias(1 - atual, achada, candidata[atual] - achada - 1);
  for (int r = alinhada_ + 1; r <= candidata[atual] - 2; ++r) Marca(r);
  alinhada_ = candidata[atual];
  return true;
}

void TComparacaoTexto::LeRestante() {
  // At most kMaximoRestante more lines per side are read; rows past the last aligned one are then
  // marked, even those blank on one side.
  for (int lado = 0; lado < 2; ++lado) {
    int n = 0;
    while (n < kMaximoRestante && LeLinha(lado)) ++n;
  }
  for (int r = alinhada_ + 1; r < Linhas(); ++r) Marca(r);
}

// ---- navigation --------------------------------------------------------------------

int TComparacaoTexto::ProximaDiferenca(int linha) const {
  // Leaves the block of differences the row stands in, then stops at the first row of the next:
  // with marks on 3, 4 and 8, row 3 leads to 8. No further block gives -1.
  int r = std::max(linha, 1);
  while (r < Linhas() && Diferente(r)) ++r;
  while (r < Linhas() && !Diferente(r)) ++r;
  return r < Linhas() ? r : -1;
}

// Going back stops at the last row of the earlier block: with the same marks, 8 leads to 4.
int TComparacaoTexto::DiferencaAnterior(int linha) const {
  int r = std::min(linha, Linhas() - 1);
  while (r >= 1 && Diferente(r)) --r;
  while (r >= 1 && !Diferente(r)) --r;
  return r >= 1 ? r : -1;
}
