#include "fiscal/efd/escritorEFD.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>

#include "platform/Exception.h"
#include "platform/os/Codec.h"

namespace efd {

namespace escritorEFD {

// The records counted in each block, their closing record last.
const QHash<QString, QStringList>& RegistrosPorBloco() {
  static const QHash<QString, QStringList> r = {
      {QStringLiteral("0"),
       QStringList{"0000", "0001", "0005", "0015", "0100", "0150", "0175", "0190", "0200", "0205",
                   "0206", "0220", "0300", "0305", "0400", "0450", "0460", "0500", "0600", "0990"}},
      {QStringLiteral("C"),
       QStringList{"C001", "C100", "C110", "C111", "C112", "C113", "C114", "C115", "C120", "C130", "C140", "C141",
                   "C160", "C170", "C172", "C173", "C176", "C178", "C190", "C195", "C197", "C300", "C310", "C320",
                   "C321", "C350", "C370", "C390", "C400", "C405", "C410", "C420", "C425", "C460", "C470", "C490",
                   "C495", "C500", "C510", "C590", "C600", "C601", "C610", "C690", "C990"}},
      {QStringLiteral("D"),
       QStringList{"D001", "D100", "D110", "D120", "D130", "D140", "D150", "D160", "D161", "D170", "D180", "D190",
                   "D195", "D197", "D500", "D510", "D520", "D530", "D590", "D600", "D610", "D620", "D690", "D990"}},
      {QStringLiteral("E"),
       QStringList{"E001", "E100", "E110", "E111", "E112", "E113", "E115", "E116", "E200", "E210", "E220", "E230",
                   "E240", "E250", "E500", "E510", "E520", "E530", "E990"}},
      {QStringLiteral("G"), QStringList{"G001", "G110", "G125", "G126", "G130", "G140", "G990"}},
      {QStringLiteral("H"), QStringList{"H001", "H005", "H010", "H990"}},
      {QStringLiteral("1"), QStringList{"1001", "1010", "1100", "1105", "1110", "1200", "1210", "1600", "1990"}},
      {QStringLiteral("9"), QStringList{"9001", "9900", "9990", "9999"}},
  };
  return r;
}

constexpr int kLinhasPorDescarga = 10000;

QByteArray Bytes(const QString& linha) { return os::ToCp1252(linha) + QByteArrayLiteral("\r\n"); }

}  // namespace escritorEFD

void ConfiguracaoEFD::Configura(const QStringList& regs, bool entrada, bool saida) {
  for (const QString& r : regs) {
    registros.insert(r, Registro{entrada, saida});
    blocos.insert(BlocoDe(r));
  }
}

QStringList BlocosEFD() { return {"0", "C", "D", "E", "G", "H", "1", "9"}; }

QString BlocoDe(const QString& reg) { return reg.left(1); }

EscritorEFD::EscritorEFD(ConfiguracaoEFD configuracao, int indiceVersao)
    : cfg_(std::move(configuracao)), indiceVersao_(indiceVersao) {}

EscritorEFD::~EscritorEFD() = default;

bool EscritorEFD::RegistroGerado(const QString& reg, const QString& direcao) const {
  const auto it = cfg_.registros.constFind(reg);
  if (it == cfg_.registros.cend()) return false;
  if (direcao.isEmpty()) return true;
  if (direcao == QLatin1String("E")) return it->entrada;
  if (direcao == QLatin1String("S")) return it->saida;
  return false;
}

void EscritorEFD::UsaArquivoTemporario(const QString& pasta) {
  auto arquivo = std::make_unique<QTemporaryFile>(QDir(pasta).filePath(QStringLiteral("efd_XXXXXX.tmp")));
  if (!arquivo->open()) throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, pasta, *arquivo));
#ifndef Q_OS_WIN
  // The spool is read back through its open handle only: its name goes at
  // once, so a run that is killed leaves nothing in the output folder.
  QFile::remove(arquivo->fileName());
#endif
  for (const QString& l : principal_) arquivo->write(escritorEFD::Bytes(l));
  principal_.clear();
  temporario_ = std::move(arquivo);
}

void EscritorEFD::SomaDocumento(const TabelaRegistro& t, int linha) {
  static const QSet<QString> analiticos{QStringLiteral("C190"), QStringLiteral("C390"), QStringLiteral("C490"),
                                        QStringLiteral("C590"), QStringLiteral("D190"), QStringLiteral("D590")};
  if (!analiticos.contains(t.TextoDe(linha, QStringLiteral("REG"))) || !t.TemCampo(QStringLiteral("CFOP"))) return;
  const int cfop = t.TextoDe(linha, QStringLiteral("CFOP")).toInt();
  const bool saida = cfop >= 5000;
  auto valor = [&](const char* campo) {
    const QString c = QString::fromLatin1(campo);
    return t.TemCampo(c) ? t.Quantia(linha, c) : num::Decimal();
  };
  (saida ? documentos_.icmsSaidas : documentos_.icmsEntradas) += valor("VL_ICMS");
  if (saida) documentos_.stSaidas += valor("VL_ICMS_ST");
  (saida ? documentos_.ipiSaidas : documentos_.ipiEntradas) += valor("VL_IPI");
}

void EscritorEFD::GravaLinha(const TabelaRegistro& tabela, int linha) {
  SomaDocumento(tabela, linha);
  const QString texto = tabela.Linha(linha);
  if (tabela.TextoDe(linha, QStringLiteral("REG")).startsWith(QLatin1Char('0')))
    GravaLinhaBloco0(texto);
  else
    GravaLinhaArquivo(texto);
}

void EscritorEFD::GravaLinhaArquivo(const QString& linha) {
  if (!temporario_) {
    principal_.append(linha);
    return;
  }
  const QByteArray b = escritorEFD::Bytes(linha);
  if (temporario_->write(b) != b.size())
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, temporario_->fileName(), *temporario_));
  if (++desdeDescarga_ > escritorEFD::kLinhasPorDescarga) {
    if (!temporario_->flush())
      throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, temporario_->fileName(), *temporario_));
    desdeDescarga_ = 0;
  }
}

void EscritorEFD::GravaLinhaBloco0(const QString& linha) { bloco0_.append(linha); }

int EscritorEFD::GravaRegistros(const TabelaRegistro& tabela) {
  const bool chave = tabela.TemCampo(QStringLiteral("CHAVE"));
  for (int i = 0; i < tabela.Linhas(); ++i) {
    GravaLinha(tabela, i);
    if (chave) MostraRegistro(tabela.Reg(), tabela.TextoDe(i, QStringLiteral("CHAVE")));
  }
  return tabela.Linhas();
}

void EscritorEFD::MostraRegistro(const QString& reg, const QString& identificador) const {
  if (progresso_) progresso_(reg, identificador);
}

void EscritorEFD::DefineTabela(TabelaRegistro tabela) {
  const QString reg = tabela.Reg();
  tabelas_.insert(reg, std::move(tabela));
}

TabelaRegistro& EscritorEFD::Tabela(const QString& reg) {
  auto it = tabelas_.find(reg);
  if (it == tabelas_.end()) it = tabelas_.insert(reg, TabelaRegistro(reg, {}));
  return *it;
}

void EscritorEFD::DefineFiltro(const QString& reg, std::function<bool(const TabelaRegistro&, int)> filtro) {
  filtros_.insert(reg, std::move(filtro));
}

bool EscritorEFD::Visivel(const QString& reg, int linha) const {
  const auto f = filtros_.constFind(reg);
  return f == filtros_.cend() || !*f || (*f)(tabelas_[reg], linha);
}

void EscritorEFD::Todas(const QString& reg, const QString& contaComo) {
  const TabelaRegistro& t = Tabela(reg);
  int n = 0;
  for (int i = 0; i < t.Linhas(); ++i)
    if (Visivel(reg, i)) {
      GravaLinha(t, i);
      ++n;
    }
  Conta(contaComo.isEmpty() ? reg : contaComo, n);
}

void EscritorEFD::Correspondentes(const QString& reg, const TabelaRegistro& pai, int linha,
                                  const QStringList& campos) {
  const TabelaRegistro& t = Tabela(reg);
  int n = 0;
  for (int i = 0; i < t.Linhas(); ++i) {
    bool igual = true;
    for (const QString& c : campos) igual = igual && t.TextoDe(i, c) == pai.TextoDe(linha, c);
    if (igual && Visivel(reg, i)) {
      GravaLinha(t, i);
      ++n;
    }
  }
  Conta(reg, n);
}

int EscritorEFD::Pai(const QString& reg, const std::function<void(int)>& filhos) {
  MostraRegistro(reg);
  const TabelaRegistro& t = Tabela(reg);
  for (int i = 0; i < t.Linhas(); ++i) {
    GravaLinha(t, i);
    filhos(i);
  }
  return t.Linhas();
}

void EscritorEFD::Esvazia(const QStringList& regs) {
  for (const QString& r : regs) Tabela(r).Esvazia();
}

void EscritorEFD::OrdenaPor(const QString& reg, const QStringList& campos) {
  TabelaRegistro& t = Tabela(reg);
  QVector<int> ordem(t.Linhas());
  for (int i = 0; i < ordem.size(); ++i) ordem[i] = i;
  std::stable_sort(ordem.begin(), ordem.end(), [&](int a, int b) {
    for (const QString& c : campos) {
      const int r = QString::compare(t.TextoDe(a, c), t.TextoDe(b, c), Qt::CaseInsensitive);
      if (r != 0) return r < 0;
    }
    return false;
  });
  t.Reordena(ordem);
}

namespace escritorEFD {
const QString kChave = QStringLiteral("CHAVE");
}

int EscritorEFD::EscreveC100() {
  const TabelaRegistro& c100 = Tabela("C100");
  return Pai("C100", [&](int i) {
    EscreveC110();
    Todas("C120");
    Todas("C130");
    EscreveC140();
    Todas("C160");
    EscreveC170();
    Todas("C190");
    EscreveC195("C195");
    MostraRegistro("C100", c100.TextoDe(i, escritorEFD::kChave));
  });
}

int EscritorEFD::EscreveC110() {
  const int n = Pai("C110", [&](int) {
    for (const char* r : {"C111", "C112", "C113", "C114", "C115"}) Todas(QString::fromLatin1(r));
  });
  Conta("C110", n);
  return n;
}

int EscritorEFD::EscreveC140() {
  const int n = Pai("C140", [&](int) { Todas("C141"); });
  Conta("C140", n);
  return n;
}

int EscritorEFD::EscreveC170() {
  OrdenaPor("C172", {"NUNOTA", "SEQUENCIA"});
  OrdenaPor("C173", {"NUNOTA", "SEQUENCIA"});
  OrdenaPor("C176", {"SEQUENCIA"});
  OrdenaPor("C178", {"SEQUENCIA"});
  const TabelaRegistro& c170 = Tabela("C170");
  const int n = Pai("C170", [&](int i) {
    if (c170.TextoDe(i, "USOPROD") == QLatin1String("S")) Correspondentes("C172", c170, i, {"NUNOTA", "SEQUENCIA"});
    Correspondentes("C173", c170, i, {"NUNOTA", "SEQUENCIA"});
    Correspondentes("C176", c170, i, {"SEQUENCIA"});
    Correspondentes("C178", c170, i, {"SEQUENCIA"});
    MostraRegistro("C170", c170.TextoDe(i, escritorEFD::kChave) + QLatin1Char('/') + c170.TextoDe(i, "NUM_ITEM"));
  });
  Conta("C170", n);
  return n;
}

int EscritorEFD::EscreveC195(const QString& nome) {
  const QString filho = nome == QLatin1String("D195") ? QStringLiteral("D197") : QStringLiteral("C197");
  // Each observation carries the adjustments of its own key.
  const TabelaRegistro& c195 = Tabela("C195");
  const TabelaRegistro& c197 = Tabela("C197");
  const int n = Pai("C195", [&](int i) {
    int k = 0;
    for (int j = 0; j < c197.Linhas(); ++j)
      if (c197.TextoDe(j, escritorEFD::kChave) == c195.TextoDe(i, escritorEFD::kChave) && Visivel("C197", j)) {
        GravaLinha(c197, j);
        ++k;
      }
    Conta(filho, k);
  });
  Conta(nome, n);
  return n;
}

int EscritorEFD::EscreveC300() {
  return Pai("C300", [&](int) {
    Todas("C310");
    EscreveC320();
  });
}

int EscritorEFD::EscreveC320() {
  // Each analytic line carries the items of its own CST, CFOP and rate.
  const TabelaRegistro& c320 = Tabela("C320");
  const int n = Pai("C320", [&](int i) { Correspondentes("C321", c320, i, {"CST_ICMS", "CFOP", "ALIQ_ICMS"}); });
  Conta("C320", n);
  return n;
}

int EscritorEFD::EscreveC350() {
  return Pai("C350", [&](int) {
    Todas("C370");
    Todas("C390");
  });
}

int EscritorEFD::EscreveC400() {
  return Pai("C400", [](int) {});
}

int EscritorEFD::EscreveC420() {
  const TabelaRegistro& c420 = Tabela("C420");
  return Pai("C420", [&](int i) { Correspondentes("C425", c420, i, {"COD_TOT_PAR"}); });
}

int EscritorEFD::EscreveC460() {
  return Pai("C460", [&](int) { Todas("C470"); });
}

int EscritorEFD::EscreveC500() {
  return Pai("C500", [&](int) {
    Todas("C510");
    Todas("C590");
  });
}

int EscritorEFD::EscreveC600() {
  return Pai("C600", [&](int) {
    for (const char* r : {"C601", "C610", "C690"}) Todas(QString::fromLatin1(r));
  });
}

int EscritorEFD::EscreveD100() {
  const TabelaRegistro& d100 = Tabela("D100");
  return Pai("D100", [&](int i) {
    for (const char* r : {"D110", "D120", "D130", "D140", "D150"}) Todas(QString::fromLatin1(r));
    EscreveD160();
    for (const char* r : {"D170", "D180", "D190"}) Todas(QString::fromLatin1(r));
    EscreveC195("D195");
    MostraRegistro("D100", d100.TextoDe(i, escritorEFD::kChave));
  });
}

int EscritorEFD::EscreveD160() {
  const int n = Pai("D160", [&](int) { Todas("D161"); });
  Conta("D160", n);
  return n;
}

int EscritorEFD::EscreveD500() {
  return Pai("D500", [&](int) {
    for (const char* r : {"D510", "D520", "D530", "D590"}) Todas(QString::fromLatin1(r));
  });
}

int EscritorEFD::EscreveD600() {
  return Pai("D600", [&](int) {
    for (const char* r : {"D610", "D620", "D690"}) Todas(QString::fromLatin1(r));
  });
}

int EscritorEFD::EscreveE100() {
  const int n = Pai("E100", [&](int) { EscreveE110(); });
  Esvazia({"E100", "E110", "E111", "E112", "E113", "E115", "E116"});
  return n;
}

int EscritorEFD::EscreveE110() {
  const int n = Pai("E110", [&](int) {
    EscreveE111();
    Todas("E115");
    Todas("E116");
  });
  Conta("E110", n);
  return n;
}

int EscritorEFD::EscreveE111() {
  const TabelaRegistro& e111 = Tabela("E111");
  const int n = Pai("E111", [&](int i) {
    Correspondentes("E112", e111, i, {"NUAJA"});
    Correspondentes("E113", e111, i, {"NUAJA"});
  });
  Conta("E111", n);
  return n;
}

int EscritorEFD::EscreveE200() {
  const int n = Pai("E200", [&](int) { EscreveE210(); });
  Esvazia({"E200", "E210", "E220", "E230", "E240", "E250"});
  return n;
}

int EscritorEFD::EscreveE210() {
  const int n = Pai("E210", [&](int) {
    EscreveE220();
    Todas("E250");
  });
  Conta("E210", n);
  return n;
}

int EscritorEFD::EscreveE220() {
  const TabelaRegistro& e220 = Tabela("E220");
  const int n = Pai("E220", [&](int i) {
    Correspondentes("E230", e220, i, {"NUAJA"});
    Correspondentes("E240", e220, i, {"NUAJA"});
  });
  Conta("E220", n);
  return n;
}

int EscritorEFD::EscreveE500() {
  const int n = Pai("E500", [&](int) {
    Todas("E510");
    EscreveE520();
  });
  Esvazia({"E500", "E510", "E520", "E530"});
  return n;
}

int EscritorEFD::EscreveE520() {
  const int n = Pai("E520", [&](int) { Todas("E530"); });
  Conta("E520", n);
  return n;
}

int EscritorEFD::EscreveReg0300() {
  return Pai("0300", [&](int) { Todas("0305"); });
}

void EscritorEFD::IniciaBloco(const QString& bloco) {
  for (const QString& r : escritorEFD::RegistrosPorBloco().value(bloco)) contadores_[r] = 0;
  totais_[bloco] = 0;
}

void EscritorEFD::GravaAbertura(const QString& reg, bool temDados) {
  if (!RegistroGerado(reg)) return;
  MostraRegistro(reg);
  const QString linha = QLatin1Char('|') + reg + QLatin1Char('|') + (temDados ? QLatin1Char('0') : QLatin1Char('1')) +
                        QLatin1Char('|');
  if (reg.startsWith(QLatin1Char('0')))
    GravaLinhaBloco0(linha);
  else
    GravaLinhaArquivo(linha);
  contadores_[reg] = 1;
  IncluiTotal9900(reg, 1);
}

void EscritorEFD::FechaBloco(const QString& bloco) {
  const QString fechamento = bloco + QStringLiteral("990");
  contadores_[fechamento] = RegistroGerado(fechamento) ? 1 : 0;
  int total = 0;
  for (const QString& r : escritorEFD::RegistrosPorBloco().value(bloco)) total += contadores_.value(r);
  totais_[bloco] = total;
  GravaRegistroEncerramento(fechamento, total);
  IncluiTotal9900(fechamento, contadores_.value(fechamento));
}

void EscritorEFD::IncluiTotal9900(const QString& reg, int quantidade) {
  if (RegistroGerado(QStringLiteral("9900"))) r9900_.append(Linha9900{reg, quantidade});
}

void EscritorEFD::GravaRegistroEncerramento(const QString& reg, int quantidade) {
  if (!RegistroGerado(reg)) return;
  MostraRegistro(reg);
  const QString linha = QLatin1Char('|') + reg + QLatin1Char('|') + QString::number(quantidade) + QLatin1Char('|');
  if (reg.startsWith(QLatin1Char('0')))
    GravaLinhaBloco0(linha);
  else
    GravaLinhaArquivo(linha);
}

void EscritorEFD::GeraBloco9() {
  if (!BlocoGerado(QStringLiteral("9"))) return;
  MostraRegistro(QStringLiteral("Bloco 9"));
  IniciaBloco(QStringLiteral("9"));
  GravaAbertura(QStringLiteral("9001"), totais_.value("0") + totais_.value("C") + totais_.value("D") >= 1);
  for (const char* r : {"9990", "9999"}) {
    const QString reg = QString::fromLatin1(r);
    contadores_[reg] = RegistroGerado(reg) ? 1 : 0;
    IncluiTotal9900(reg, contadores_[reg]);
  }
  // Case-sensitive text order: digits before capitals (0xxx, 1xxx, 9xxx, C, D...).
  std::stable_sort(r9900_.begin(), r9900_.end(),
                   [](const Linha9900& a, const Linha9900& b) { return a.reg < b.reg; });
  MostraRegistro(QStringLiteral("9900"));
  int linhas = 0;
  for (const Linha9900& l : r9900_) {
    if (l.quantidade == 0) continue;
    GravaLinhaArquivo(QStringLiteral("|9900|") + l.reg + QLatin1Char('|') + QString::number(l.quantidade) +
                      QLatin1Char('|'));
    MostraRegistro(QStringLiteral("9900"), l.reg);
    ++linhas;
  }
  contadores_[QStringLiteral("9900")] = linhas;
  if (RegistroGerado(QStringLiteral("9900"))) {
    const int n = ++contadores_[QStringLiteral("9900")];
    GravaLinhaArquivo(QStringLiteral("|9900|9900|") + QString::number(n) + QLatin1Char('|'));
  }
  int total9 = 0;
  for (const char* r : {"9001", "9900", "9990", "9999"}) total9 += contadores_.value(QString::fromLatin1(r));
  totais_[QStringLiteral("9")] = total9;
  GravaRegistroEncerramento(QStringLiteral("9990"), total9);
  int geral = 0;
  for (const QString& b : BlocosEFD()) geral += totais_.value(b);
  GravaRegistroEncerramento(QStringLiteral("9999"), geral);
}

void EscritorEFD::IncluiParticipante(qint64 codparc) {
  if (codparc != 0 && !parceiros_.contains(codparc)) parceiros_.append(codparc);
}

void EscritorEFD::IncluiProduto(qint64 codprod, const QString& codigoItem) {
  if (codprod == 0) return;
  for (const Produto& p : produtos_)
    if (p.codigoItem == codigoItem) return;
  produtos_.append(Produto{codprod, codigoItem});
}

void EscritorEFD::IncluiUnidade(const QString& codvol) {
  if (!codvol.isEmpty() && !unidades_.contains(codvol)) unidades_.append(codvol);
}

void EscritorEFD::IncluiNatureza(qint64 codtipoper) {
  if (codtipoper != 0 && !naturezas_.contains(codtipoper)) naturezas_.append(codtipoper);
}

bool EscritorEFD::IncluiInformacao(qint64 codigo) {
  if (codigo == 0 || informacoes_.contains(codigo)) return false;
  informacoes_.append(codigo);
  return true;
}

bool EscritorEFD::IncluiObservacao(qint64 codigo) {
  if (codigo == 0 || observacoes_.contains(codigo)) return false;
  observacoes_.append(codigo);
  return true;
}

void EscritorEFD::IncluiConta(qint64 codctactb) {
  if (codctactb != 0 && !contas_.contains(codctactb)) contas_.append(codctactb);
}

void EscritorEFD::IncluiCentroCusto(qint64 codcencus) {
  if (codcencus != 0 && !centros_.contains(codcencus)) centros_.append(codcencus);
}

void EscritorEFD::IncluiBem(const QString& codbem, qint64 codprod) {
  for (const Bem& b : bens_)
    if (b.codbem == codbem && b.codprod == codprod) return;
  bens_.append(Bem{codbem, codprod});
}

void EscritorEFD::AcumulaICMSSTUF(const QString& uf, int codcfo, const QDate& data, num::Decimal valor) {
  if (valor.Zero() || uf == QLatin1String("EX")) return;
  for (ICMSSTUF& s : st_)
    if (s.uf == uf && s.data == data && s.codcfo == codcfo) {
      s.valor += valor;
      return;
    }
  st_.append(ICMSSTUF{uf, data, codcfo, valor});
}

void EscritorEFD::GravaErro(qint64 nunota, int sequencia, const QString& origem, const QString& reg,
                            const QString& mensagem) {
  QString l = QStringLiteral("REGISTRO: ") + reg;
  if (nunota != 0) l += QStringLiteral("    NUNOTA: ") + QString::number(nunota);
  if (sequencia != 0) l += QStringLiteral("    SEQUENCIA: ") + QString::number(sequencia);
  if (!origem.isEmpty()) l += QStringLiteral("    ORIGEM: ") + origem;
  l += QStringLiteral("    MENSAGEM: ") + RemoveQuebrasLinha(mensagem);
  erros_.append(l);
}

QStringList EscritorEFD::ListagemErros() const {
  if (erros_.isEmpty()) return {};
  QStringList l{QStringLiteral("EFD - Erros encontrados na geração do arquivo"), QString(45, QLatin1Char('=')),
                QString()};
  l += erros_;
  return l;
}

QStringList EscritorEFD::Linhas() const {
  QStringList l = bloco0_;
  if (!temporario_) return l + principal_;
  temporario_->flush();
  const qint64 fim = temporario_->pos();
  if (temporario_->seek(0)) {
    QString texto = os::FromCp1252(temporario_->read(fim));
    if (texto.endsWith(QLatin1String("\r\n"))) texto.chop(2);
    if (!texto.isEmpty()) l += texto.split(QStringLiteral("\r\n"));
  }
  temporario_->seek(fim);
  return l;
}

void EscritorEFD::GravaArquivo(const QString& caminho) const {
  QSaveFile arquivo(caminho);
  auto falha = [&]() {
    arquivo.cancelWriting();
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, caminho, arquivo));
  };
  if (!arquivo.open(QIODevice::WriteOnly)) falha();
  auto grava = [&](const QByteArray& b) {
    if (arquivo.write(b) != b.size()) falha();
  };
  for (const QString& l : bloco0_) grava(escritorEFD::Bytes(l));
  if (temporario_) {
    if (!temporario_->flush()) falha();
    const qint64 fim = temporario_->pos();
    if (!temporario_->seek(0)) falha();
    for (qint64 lido = 0; lido < fim;) {
      const QByteArray b = temporario_->read(std::min<qint64>(1 << 20, fim - lido));
      if (b.isEmpty()) falha();
      grava(b);
      lido += b.size();
    }
    if (!temporario_->seek(fim)) falha();
  } else {
    for (const QString& l : principal_) grava(escritorEFD::Bytes(l));
  }
  if (!arquivo.commit()) falha();
  const QString erro = caminho + QStringLiteral(".erro");
  if (TemErros())
    os::WriteTextLines(erro, ListagemErros());
  else
    QFile::remove(erro);
}

bool Exige1010(const EscritorEFD& w) { return w.IndiceVersao() > 4; }

void GravaRegistro1010(EscritorEFD& w, bool exportacao, bool controleCredito, bool cartoes) {
  if (!Exige1010(w)) return;
  auto sn = [](bool s) { return s ? QStringLiteral("S") : QStringLiteral("N"); };
  w.MostraRegistro(QStringLiteral("1010"));
  w.GravaLinhaArquivo(
      QStringLiteral("|1010|%1|%2|N|N|N|N|%3|N|N|").arg(sn(exportacao), sn(controleCredito), sn(cartoes)));
  w.Conta(QStringLiteral("1010"), 1);
}

}  // namespace efd
