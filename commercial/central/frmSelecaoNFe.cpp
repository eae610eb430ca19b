// The selection hub's NF-e and NFS-e actions: the marked notes that fit
// each operation (lots, DPEC sends, authorisation fetches, emission-type
// and RPS marks, signed XML, XML by e-mail), chosen by their electronic
// state and handed to the NF-e module; the lot's notes are claimed under a
// new lot number first.
#include <QAction>
#include <QMenu>
#include <QSet>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/central/frmSelecao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmSelecaoNFe {

constexpr int kMaxLote = 50;
const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

// Yes skips the note; No ends the action.
void IgnoraOuCancela(const QString& pergunta) {
  if (ui::MessageDlg(pergunta, ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes) throw Exception(kCancelado);
}

// Whether a state is one of a comma-separated list ("" is the empty state).
bool Em(const QString& valor, const QString& lista) { return lista.split(QLatin1Char(',')).contains(valor); }
bool Em(const QString& valor, const char* lista) { return Em(valor, QString::fromLatin1(lista)); }

// What the assembly of a lot asks of each note, in this order: its own
// state (a question for each such note), its operation type and its
// company (asked once each), and the lot's one company.
struct TRegrasLote {
  int Maximo = 0;                                             // 0: no limit
  std::function<QString(const TEstadoNFe&)> PerguntaNota;    // empty: the note fits
  std::function<bool(const TEstadoNFe&)> TopUsa, EmpresaUsa;
  QString PerguntaTOP, PerguntaEmpresa, PerguntaOutraEmpresa;  // %1: the code
  QString Vazio;
  bool IgnoraEmLote = false;  // a note another lot holds stays out silently
};

QList<qint64> MontaLote(db::Connection& c, const QList<qint64>& notas, const TRegrasLote& r) {
  QSet<qint64> topsIgnoradas, empresasIgnoradas;
  qint64 empresaLote = -1;
  QList<qint64> lote;
  for (qint64 nuNota : notas) {
    if (r.Maximo > 0 && lote.size() >= r.Maximo) break;
    const TEstadoNFe e = LeEstadoNFe(c, nuNota);
    if (!e.Existe || (r.IgnoraEmLote && e.NuLoteNFe != 0)) continue;
    const QString pergunta = r.PerguntaNota(e);
    if (!pergunta.isEmpty()) {
      IgnoraOuCancela(pergunta);
      continue;
    }
    if (!r.TopUsa(e)) {
      if (!topsIgnoradas.contains(e.CodTipOper)) {
        IgnoraOuCancela(r.PerguntaTOP.arg(e.CodTipOper));
        topsIgnoradas.insert(e.CodTipOper);
      }
      continue;
    }
    if (empresasIgnoradas.contains(e.CodEmp)) continue;
    if (!r.EmpresaUsa(e)) {
      IgnoraOuCancela(r.PerguntaEmpresa.arg(e.CodEmp));
      empresasIgnoradas.insert(e.CodEmp);
      continue;
    }
    if (empresaLote < 0) empresaLote = e.CodEmp;
    if (e.CodEmp != empresaLote) {
      IgnoraOuCancela(r.PerguntaOutraEmpresa);
      empresasIgnoradas.insert(e.CodEmp);
      continue;
    }
    lote << nuNota;
  }
  if (lote.isEmpty()) throw Exception(r.Vazio);
  return lote;
}

// A lot or DPEC send of NF-e: at most 50 notes, of TOPs and companies that
// emit NF-e.
TRegrasLote RegrasNFe() {
  TRegrasLote r;
  r.Maximo = kMaxLote;
  r.TopUsa = [](const TEstadoNFe& e) { return TDmTSI::TOPUsaNFe(e.TopNFe); };
  r.EmpresaUsa = [](const TEstadoNFe& e) { return TDmTSI::EmpresaUsaNFe(e.EmpNFe); };
  return r;
}

// More than 50 marked rows: Yes takes the first 50 that fit.
bool AceitaMaximo(int marcadas, const QString& inicio, const QString& fim) {
  return marcadas <= kMaxLote || ui::MessageDlg(inicio + QString::number(marcadas) + QStringLiteral(".\r\n") + fim,
                                                ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
}

QString TextoStatusNFSe(const QString& s) {
  if (s == QLatin1String("D")) return QStringLiteral("Denegada");
  if (s == QLatin1String("A")) return QStringLiteral("Aprovada");
  if (s == QLatin1String("I")) return QStringLiteral("Enviada");
  if (s == QLatin1String("E")) return QStringLiteral("Aguardando Autorização");
  return QStringLiteral("Pendente de Retorno");
}

bool TopUsaNFSe(const TEstadoNFe& e) { return !e.TopNFSe.isEmpty() && e.TopNFSe != QLatin1String("M"); }
bool EmpresaUsaNFSe(const TEstadoNFe& e) { return !e.EmpNFSe.isEmpty() && e.EmpNFSe != QLatin1String("0"); }

}  // namespace frmSelecaoNFe
}  // namespace

using frmSelecaoNFe::Em;
using frmSelecaoNFe::kMaxLote;

TEstadoNFe LeEstadoNFe(db::Connection& c, qint64 nuNota) {
  const QList<QVariantMap> l = conv::Linhas(
      c,
      QStringLiteral("SELECT TPO.NFE, TPO.NFSE, CAB.STATUSNOTA, CAB.CHAVENFE, CAB.STATUSNFE, CAB.NULOTENFE,"
                     " CAB.STATUSNFSE, CAB.NULOTENFSE, CAB.TPEMISNFE, CAB.TPEMISNFSE, CAB.CODEMP, CAB.CODTIPOPER,"
                     " EMP.NFE AS EMPNFE, EMP.NFSE AS EMPNFSE, LNF.NUMRECEB, LNS.NUMRECEB AS NUMRECEBNFSE"
                     " FROM TGFCAB CAB"
                     " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " LEFT JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP"
                     " LEFT JOIN TGFLNF LNF ON LNF.NULOTE = CAB.NULOTENFE"
                     " LEFT JOIN TGFLNF LNS ON LNS.NULOTE = CAB.NULOTENFSE"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota), true);
  TEstadoNFe e;
  e.NuNota = nuNota;
  if (l.isEmpty()) return e;
  const QVariantMap& m = l.first();
  e.Existe = true;
  e.TopNFe = conv::Texto(m, "NFE");
  e.TopNFSe = conv::Texto(m, "NFSE");
  e.StatusNota = conv::Texto(m, "STATUSNOTA");
  e.ChaveNFe = conv::Texto(m, "CHAVENFE");
  e.StatusNFe = conv::Texto(m, "STATUSNFE");
  e.StatusNFSe = conv::Texto(m, "STATUSNFSE");
  e.NuLoteNFe = conv::Inteiro(m, "NULOTENFE");
  e.NuLoteNFSe = conv::Inteiro(m, "NULOTENFSE");
  e.TpEmisNFe = conv::Inteiro(m, "TPEMISNFE");
  e.TpEmisNFSe = conv::Texto(m, "TPEMISNFSE");
  e.CodEmp = conv::Inteiro(m, "CODEMP");
  e.CodTipOper = conv::Inteiro(m, "CODTIPOPER");
  e.EmpNFe = conv::Texto(m, "EMPNFE");
  e.EmpNFSe = conv::Texto(m, "EMPNFSE");
  e.NumReceb = conv::Texto(m, "NUMRECEB");
  e.NumRecebNFSe = conv::Texto(m, "NUMRECEBNFSE");
  return e;
}

// ---- menus -------------------------------------------------------------------------------------

void TfrmSelecao::CriaAcoesNFe() {
  popNFe = popItem->addMenu(QStringLiteral("Nota Fiscal Eletrônica"));
  popNFe->setObjectName(QStringLiteral("popNFe"));
  struct TItem {
    QAction** acao;
    const char* nome;
    const char* texto;
    void (TfrmSelecao::*fn)();
  };
  auto cria = [this](QMenu* menu, std::initializer_list<TItem> itens) {
    for (const TItem& i : itens) {
      *i.acao = menu->addAction(QString::fromUtf8(i.texto));
      (*i.acao)->setObjectName(QString::fromLatin1(i.nome));
      LigaAcao(*i.acao, i.fn);
    }
  };
  cria(popNFe,
       {{&popNotaFiscalEletronicaNFE, "popNotaFiscalEletronicaNFE", "Nota Fiscal Eletrônica...",
         &TfrmSelecao::popNotaFiscalEletronicaNFEClick},
        {&popGerarLoteNFe, "popGerarLoteNFe", "Gerar Lote de Nota Fiscal Eletrônica", &TfrmSelecao::popGerarLoteNFeClick},
        {&BuscarAutorizacaoNotasLote, "BuscarAutorizacaoNotasLote", "Buscar Autorização de Nota Fiscal Eletrônica",
         &TfrmSelecao::BuscarAutorizacaoNotasLoteClick},
        {&popMarcarNotasComoPendenteDeRetorno, "popMarcarNotasComoPendenteDeRetorno",
         "Marcar as notas como Pendente de Retorno", &TfrmSelecao::popMarcarNotasComoPendenteDeRetornoClick},
        {&popMarcarNotasDANFESeguranca, "popMarcarNotasDANFESeguranca", "Marcar as notas como DANFE de Segurança",
         &TfrmSelecao::popMarcarNotasDANFESegurancaClick},
        {&popDesmarcarNotasDANFESeguranca, "popDesmarcarNotasDANFESeguranca",
         "Retirar das notas a marcação de DANFE de Segurança", &TfrmSelecao::popDesmarcarNotasDANFESegurancaClick},
        {&popMarcarNotasDANFESegurancaConfirmando, "popMarcarNotasDANFESegurancaConfirmando",
         "Marcar as notas como DANFE de Segurança (Confirmando)",
         &TfrmSelecao::popMarcarNotasDANFESegurancaConfirmandoClick},
        {&popMarcarComoDPEC, "popMarcarComoDPEC", "Marcar Notas como DPEC", &TfrmSelecao::popMarcarComoDPECClick},
        {&popDesmarcarDPEC, "popDesmarcarDPEC", "Retirar das notas a marcação de DPEC",
         &TfrmSelecao::popDesmarcarDPECClick},
        {&popEnviarDPEC, "popEnviarDPEC", "Enviar como DPEC", &TfrmSelecao::popEnviarDPECClick},
        {&popGerarArquivoXMLDiretorio, "popGerarArquivoXMLDiretorio",
         "Gerar Arquivo XML Assinado de NF-e para Diretório...", &TfrmSelecao::popGerarArquivoXMLDiretorioClick},
        {&popGerarXMLAssinadoNoBD, "popGerarXMLAssinadoNoBD", "Gerar XML Assinado das Notas no Banco de Dados",
         &TfrmSelecao::popGerarXMLAssinadoNoBDClick},
        {&GerarXMLdaNFeEnviarEmail, "GerarXMLdaNFeEnviarEmail",
         "Gerar Arquivo XML da NF-e e enviar por e-mail para o destinatário...",
         &TfrmSelecao::GerarXMLdaNFeEnviarEmailClick},
        {&popCartaCorrecao, "popCartaCorrecao", "Carta de Correção Eletrônica...", &TfrmSelecao::popCartaCorrecaoClick},
        {&popAcompEventoCartaCorrecao, "popAcompEventoCartaCorrecao", "Acompanhamento do Evento de Carta de Correção...",
         &TfrmSelecao::popAcompEventoCartaCorrecaoClick},
        {&popGerarArquivoSuframa, "popGerarArquivoSuframa", "Gerar Arquivo Suframa...",
         &TfrmSelecao::popGerarArquivoSuframaClick}});
  popGerarArquivoSuframa->setVisible(false);
  popNFSe = popItem->addMenu(QStringLiteral("Nota Fiscal Eletrônica de Serviço (Municipal)"));
  popNFSe->setObjectName(QStringLiteral("popNFSe"));
  cria(popNFSe,
       {{&popEnviarNFSe, "popEnviarNFSe", "Gerar lote", &TfrmSelecao::popEnviarNFSeClick},
        {&popConsultarNFSe, "popConsultarNFSe", "Buscar Autorização", &TfrmSelecao::popConsultarNFSeClick},
        {&popBuscarAutorizacaoEmpresaData, "popBuscarAutorizacaoEmpresaData", "Buscar Autorização por Empresa/Data...",
         &TfrmSelecao::popBuscarAutorizacaoEmpresaDataClick},
        {&popMarcaraComoRPS, "popMarcaraComoRPS", "Marcar as notas como R.P.S", &TfrmSelecao::popMarcaraComoRPSClick},
        {&popRetirarMarcaoRPS, "popRetirarMarcaoRPS", "Retirar das notas a marcação de R.P.S",
         &TfrmSelecao::popRetirarMarcaoRPSClick},
        {&popInutilizacaoDeNumeracao, "popInutilizacaoDeNumeracao", "Inutilização de Numeração...",
         &TfrmSelecao::popInutilizacaoDeNumeracaoClick}});
  popNFe->menuAction()->setVisible(dm_.ChavesDV.Modulos.NFe);
  popNFSe->menuAction()->setVisible(dm_.ChavesDV.Modulos.NFSe);
}

TdmNFE* TfrmSelecao::ModuloNFe() {
  const TModulosDV& m = dm_.ChavesDV.Modulos;
  if (!m.NFe && !m.NFSe) return nullptr;
  dm_.CriaDmNFE();
  return dmNFE.data();
}

QList<qint64> TfrmSelecao::NotasDaOperacao(bool ordemDaLista) {
  QList<int> linhas = LinhasOperacao();
  if (ordemDaLista) std::sort(linhas.begin(), linhas.end());
  QList<qint64> notas;
  for (int l : linhas) notas << NuNotaDaLinha(l);
  return notas;
}

namespace {
namespace frmSelecaoNFe {
// Every list action ends with the marks cleared and, where asked, the list
// reopened, whatever happened.
struct Fim {
  TfrmSelecao& h;
  bool reabre;
  ~Fim() {
    h.mnuDesmarcarTodosClick();
    if (reabre) {
      try {
        h.btnAplicarClick();
      } catch (...) {
      }
    }
  }
};
}  // namespace frmSelecaoNFe
}  // namespace

// ---- NF-e lots -----------------------------------------------------------------------------------

void TfrmSelecao::popGerarLoteNFeClick() {
  UltimoLoteNFe = 0;
  NotasUltimoLote.clear();
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, false};
  const QList<qint64> marcadas = NotasDaOperacao(MultSelOrd && !Marcadas().isEmpty());
  if (!frmSelecaoNFe::AceitaMaximo(marcadas.size(),
                                   QStringLiteral("Um lote pode conter no máximo 50 notas e voce selecionou "),
                                   QStringLiteral("Podemos gerar o lote para as 50 primeiras notas. Continua?")))
    return;
  frmSelecaoNFe::TRegrasLote r = frmSelecaoNFe::RegrasNFe();
  r.IgnoraEmLote = true;
  r.PerguntaNota = [](const TEstadoNFe& e) {
    return Em(e.StatusNFe, "D,A,E,P")
               ? QStringLiteral("Nota AGUARDANDO AUTORIZ. ou APROVADA ou DENEGADA ou PENDENTE DE RETORNO não pode ser "
                                "usada p/gerar Lotes.\r\nIgnora esta nota e continua a montagem do lote?")
               : QString();
  };
  r.PerguntaTOP = QStringLiteral(
      "TOP %1 não configurada como NF-e não pode ser usada p/gerar Lotes.\r\nIgnora esta nota e continua a montagem do "
      "lote?");
  r.PerguntaEmpresa = QStringLiteral(
      "Empresa %1 configurada para não usar NF-e.\r\nIgnora esta nota e continua a montagem do lote?");
  r.PerguntaOutraEmpresa =
      QStringLiteral("Lotes não podem conter Empresas diferentes.\r\nIgnora esta nota e continua a montagem do lote?");
  r.Vazio = QStringLiteral("Todas as notas selecionadas foram desprezadas na montagem do lote.");
  const QList<qint64> lote = frmSelecaoNFe::MontaLote(dm_.dba, marcadas, r);
  // Without the NF-e module nothing is claimed or sent.
  if (!dm_.ChavesDV.Modulos.NFe) return;
  TdmNFE* nfe = ModuloNFe();
  if (!nfe) return;

  // The claim: each note locked and read again; a note that another lot
  // holds by now, or whose state changed, stays out. The lot is sent in the
  // same transaction, so a failed send leaves every note free again.
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  const qint64 nuLote = c.GetDialect().NextSequenceValue(c, QStringLiteral("SEQ_TGFLNF"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFLNF (NULOTE) VALUES (:NULOTE)"), {{QStringLiteral("NULOTE"), conv::Int(nuLote)}});
  db::Query trava(nullptr, &c);
  trava.SQL = {QStringLiteral("SELECT NULOTENFE, STATUSNFE FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
               c.GetDialect().RowLockSql()};
  QList<qint64> tomadas;
  for (qint64 nuNota : lote) {
    trava.Close();
    trava.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    trava.Open();
    if (trava.IsEmpty() || conv::Inteiro(trava, "NULOTENFE") != 0) continue;
    if (Em(conv::Texto(trava, "STATUSNFE"), "D,A,E,P")) continue;
    const int n = c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NULOTENFE = :NULOTE WHERE NUNOTA = :NUNOTA"
                                           " AND (NULOTENFE IS NULL OR NULOTENFE = 0)"),
                            {{QStringLiteral("NULOTE"), conv::Int(nuLote)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    if (n == 1) tomadas << nuNota;
  }
  trava.Close();
  if (tomadas.isEmpty())
    throw Exception(QStringLiteral("Todas as notas selecionadas foram desprezadas na montagem do lote."));
  nfe->EnviaLoteNFe(nuLote, tomadas);
  t.Commit();
  UltimoLoteNFe = nuLote;
  NotasUltimoLote = tomadas;
  ReleNotasDaLista(tomadas);
}

void TfrmSelecao::popEnviarDPECClick() {
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, false};
  const QList<qint64> marcadas = NotasDaOperacao(false);
  if (!frmSelecaoNFe::AceitaMaximo(marcadas.size(),
                                   QStringLiteral("Envio DPEC pode conter no máximo 50 notas e voce selecionou "),
                                   QStringLiteral("Podemos gerar enviar as 50 primeiras notas. Continua?")))
    return;
  frmSelecaoNFe::TRegrasLote r = frmSelecaoNFe::RegrasNFe();
  r.PerguntaNota = [](const TEstadoNFe& e) {
    if (e.TpEmisNFe != 4)
      return QStringLiteral("Nota não marcada como DPEC não pode ser usada p/ enviar DPEC.\r\nIgnora esta nota e "
                            "continua a montagem do envio DPEC?");
    if (Em(e.StatusNFe, "D,A,I,E,P,S"))
      return QStringLiteral("Nota ENVIADA ou AGUARDANDO AUTORIZ. ou APROVADA ou DENEGADA ou PENDENTE DE RETORNO ou "
                            "ENVIADA DPEC não pode ser usada p/ enviar DPEC.\r\nIgnora esta nota e continua a montagem "
                            "do envio DPEC?");
    return QString();
  };
  r.PerguntaTOP = QStringLiteral(
      "TOP %1 não configurada como NF-e não pode ser usada p/ envio DPEC.\r\nIgnora esta nota e continua a montagem do "
      "envio DPEC?");
  r.PerguntaEmpresa = QStringLiteral(
      "Empresa %1 configurada para não usar NF-e.\r\nIgnora esta nota e continua a montagem do envio DPEC?");
  r.PerguntaOutraEmpresa = QStringLiteral(
      "Envio DPEC não pode conter Empresas diferentes.\r\nIgnora esta nota e continua a montagem do envio DPEC?");
  r.Vazio = QStringLiteral("Todas as notas selecionadas foram desprezadas na montagem do envio DPEC.");
  const QList<qint64> envio = frmSelecaoNFe::MontaLote(dm_.dba, marcadas, r);
  if (TdmNFE* nfe = ModuloNFe()) nfe->EnviaDPEC(envio);
  btnAplicarClick();
}

// ---- authorisation, pending return, marks and XML ----------------------------------------------

void TfrmSelecao::BuscarAutorizacaoNotasLoteClick() {
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, true};
  qint64 nuLote = 0;
  QString numReceb;
  QStringList pares;
  QList<qint64> notas;
  for (qint64 nuNota : NotasDaOperacao(false)) {
    const TEstadoNFe e = LeEstadoNFe(dm_.dba, nuNota);
    if (!Em(e.StatusNFe, "E,P") || e.NumReceb.isEmpty()) continue;
    if (pares.isEmpty()) {
      nuLote = e.NuLoteNFe;
      numReceb = e.NumReceb;
    } else if (e.NuLoteNFe != nuLote) {
      continue;
    }
    pares << e.ChaveNFe + QLatin1Char('=') + QString::number(nuNota);
    notas << nuNota;
  }
  if (pares.isEmpty())
    throw Exception(QStringLiteral("Notas selecionadas devem estar Aguardando Autoriz. ou Pendente de Retorno\n\re "
                                   "devem ter Número de Recebimento do Lote"));
  if (TdmNFE* nfe = ModuloNFe()) nfe->ConsultaRetornoLote(nuLote, numReceb, pares, QStringLiteral("1"));
}

void TfrmSelecao::popMarcarNotasComoPendenteDeRetornoClick() {
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, true};
  qint64 nuLote = -1;
  QList<qint64> notas;
  for (qint64 nuNota : NotasDaOperacao(false)) {
    const TEstadoNFe e = LeEstadoNFe(dm_.dba, nuNota);
    if (e.StatusNFe != QLatin1String("E") || e.NumReceb.isEmpty()) continue;
    if (nuLote < 0) nuLote = e.NuLoteNFe;
    if (e.NuLoteNFe == nuLote) notas << nuNota;
  }
  if (notas.isEmpty())
    throw Exception(QStringLiteral("Notas selecionadas devem ter \"Status NF-e\" igual a \"Aguardando Autoriz.\"\n\re "
                                   "devem ter Número Recebimento do Lote."));
  if (TdmNFE* nfe = ModuloNFe()) nfe->MarcaPendenteRetorno(notas);
}

QList<qint64> TfrmSelecao::NotasQueCabem(const std::function<bool(const TEstadoNFe&)>& cabe, const QString& recusa) {
  QList<qint64> notas;
  for (qint64 nuNota : NotasDaOperacao(false))
    if (const TEstadoNFe e = LeEstadoNFe(dm_.dba, nuNota); e.Existe && cabe(e)) notas << nuNota;
  if (notas.isEmpty()) throw Exception(recusa);
  return notas;
}

void TfrmSelecao::MarcaEmissao(bool marca, int tipo, const TOperacaoNFe& operacao, const QString& fimRecusa) {
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, true};
  const QList<qint64> notas = NotasQueCabem(
      [marca, tipo](const TEstadoNFe& e) {
        return Em(e.StatusNFe, ",R,V") && (marca ? e.TpEmisNFe != tipo : e.TpEmisNFe == tipo);
      },
      QStringLiteral("As Notas devem estar como \"Não enviada\" ou \"Aguardando Correção\" ou \"Com erro de "
                     "Validação\"\n\r") +
          fimRecusa);
  if (TdmNFE* nfe = ModuloNFe()) operacao(*nfe, notas);
}

namespace {
namespace frmSelecaoNFe {
const QString kNaoSeguranca = QStringLiteral("e não estar marcada como DANFE Segurança.");
}  // namespace frmSelecaoNFe
}  // namespace

void TfrmSelecao::popMarcarNotasDANFESegurancaClick() {
  MarcaEmissao(true, 2, [](TdmNFE& nfe, const QList<qint64>& n) { nfe.MarcaDanfeSeguranca(n, 1); },
               frmSelecaoNFe::kNaoSeguranca);
}

void TfrmSelecao::popMarcarNotasDANFESegurancaConfirmandoClick() {
  MarcaEmissao(true, 2, [](TdmNFE& nfe, const QList<qint64>& n) { nfe.MarcaDanfeSegurancaConfirmando(n); }, frmSelecaoNFe::kNaoSeguranca);
}

void TfrmSelecao::popDesmarcarNotasDANFESegurancaClick() {
  MarcaEmissao(false, 2, [](TdmNFE& nfe, const QList<qint64>& n) { nfe.DesmarcaDanfeSeguranca(n); }, QStringLiteral("e estarem marcadas como DANFE Segurança."));
}

void TfrmSelecao::popMarcarComoDPECClick() {
  MarcaEmissao(true, 4, [](TdmNFE& nfe, const QList<qint64>& n) { nfe.MarcaDPEC(n); }, QStringLiteral("e não estar marcada como DPEC."));
}

void TfrmSelecao::popDesmarcarDPECClick() {
  MarcaEmissao(false, 4, [](TdmNFE& nfe, const QList<qint64>& n) { nfe.DesmarcaDPEC(n); }, QStringLiteral("e estarem marcadas como DPEC."));
}

void TfrmSelecao::popGerarXMLAssinadoNoBDClick() {
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, true};
  const QList<qint64> notas = NotasQueCabem([](const TEstadoNFe& e) { return Em(e.StatusNFe, "A,D"); },
                                            QStringLiteral("As Notas devem estar \"APROVADA\" ou \"DENEGADA\""));
  if (TdmNFE* nfe = ModuloNFe()) nfe->GravaXMLAssinadoNotas(notas);
}

void TfrmSelecao::GerarXMLdaNFeEnviarEmailClick() {
  if (!TemDados(queSel)) return;
  const QList<qint64> notas = NotasDaOperacao(false);
  mnuDesmarcarTodosClick();
  const TDateTime agora = dm_.DataHoraServidor();
  TdmNFE* nfe = ModuloNFe();
  QStringList erros;
  for (qint64 nuNota : notas) {
    try {
      if (!nfe) throw Exception(QStringLiteral("Nota Fiscal Eletrônica não está habilitada."));
      nfe->EnviaEmailXML(nuNota);
    } catch (const std::exception& ex) {
      erros << QString::number(nuNota);
      const auto* e = dynamic_cast<const Exception*>(&ex);
      const QString motivo = e ? e->Message() : QString::fromUtf8(ex.what());
      const int codUsu = dm_.CodUsuLogado;
      // The occurrence outlives whatever the sending left behind; each
      // takes the note's next sequence, so a second failure of one note
      // adds a row.
      dm_.GravaAutonoma([nuNota, agora, codUsu, motivo](db::Connection& c) {
        const qint64 seq =
            c.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), -1) + 1 FROM TGFACT WHERE NUNOTA = :NUNOTA"),
                          conv::Nota(nuNota))
                .toLongLong();
        conv::Binds b = conv::Nota(nuNota);
        b.append({QStringLiteral("SEQUENCIA"), conv::Int(seq)});
        b.append({QStringLiteral("DHOCOR"), conv::Dia(agora)});
        b.append({QStringLiteral("HRACT"), conv::Int(HoraToInt(agora))});
        b.append({QStringLiteral("CODUSU"), conv::Int(codUsu)});
        b.append({QStringLiteral("OCORRENCIAS"),
                  conv::Txt(QStringLiteral("Erro no envio de email do XML. Motivo: ") + motivo)});
        c.ExecSQL(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, DHOCOR, HRACT, CODUSU, OCORRENCIAS)"
                                 " VALUES (:NUNOTA, :SEQUENCIA, :DHOCOR, :HRACT, :CODUSU, :OCORRENCIAS)"),
                  b);
      });
    }
  }
  if (!erros.isEmpty())
    ui::ShowMessage(QStringLiteral("Erro no envio de email do XML para as notas de número único abaixo.\n\rVeja os "
                                   "erros pela opção \"Acompanhamento de Pedido/Nota\".\n\r") +
                    erros.join(QStringLiteral(", ")));
  else
    ui::ShowMessage(QStringLiteral("E-Mail(s) enviado(s) com sucesso!!!"));
}

// ---- the NF-e module's windows -------------------------------------------------------------------

void TfrmSelecao::popNotaFiscalEletronicaNFEClick() {
  if (!TemDados(queSel)) return;
  if (TdmNFE* nfe = ModuloNFe()) nfe->ExibeServicos(conv::Inteiro(*queSel, "NUNOTA"), DireitoEspecial);
  btnAplicarClick();
}

void TfrmSelecao::popGerarArquivoXMLDiretorioClick() {
  if (TdmNFE* nfe = ModuloNFe()) nfe->ExibeExportacaoXML();
}

void TfrmSelecao::popCartaCorrecaoClick() {
  if (!TemDados(queSel)) return;
  if (TdmNFE* nfe = ModuloNFe()) nfe->ExibeCartaCorrecao(conv::Inteiro(*queSel, "NUNOTA"));
}

void TfrmSelecao::popAcompEventoCartaCorrecaoClick() {
  if (!TemDados(queSel)) return;
  // 110110: the correction letter's event in the national NF-e layout.
  if (TdmNFE* nfe = ModuloNFe()) nfe->ExibeEventos(conv::Inteiro(*queSel, "NUNOTA"), 110110);
}

void TfrmSelecao::popGerarArquivoSuframaClick() {}

// ---- NFS-e ---------------------------------------------------------------------------------------

QList<qint64> TfrmSelecao::MontaLoteNFSe(const char* statusRecusados) {
  frmSelecaoNFe::TRegrasLote r;
  const QString recusados = QString::fromLatin1(statusRecusados);
  r.PerguntaNota = [recusados](const TEstadoNFe& e) {
    return Em(e.StatusNFSe, recusados)
               ? QStringLiteral("Nota ") + frmSelecaoNFe::TextoStatusNFSe(e.StatusNFSe) +
                     QStringLiteral(" não pode ser usada p/gerar Lotes.\r\nIgnora esta nota e continua a montagem do lote?")
               : QString();
  };
  r.TopUsa = frmSelecaoNFe::TopUsaNFSe;
  r.EmpresaUsa = frmSelecaoNFe::EmpresaUsaNFSe;
  r.PerguntaTOP = QStringLiteral(
      "TOP %1 não configurada como NFS-e não pode ser usada p/gerar Lotes.\r\nIgnora esta nota e continua a montagem do "
      "lote?");
  r.PerguntaEmpresa = QStringLiteral(
      "Empresa %1 configurada para não usar NFS-e.\r\nIgnora esta nota e continua a montagem do lote?");
  r.PerguntaOutraEmpresa =
      QStringLiteral("Lotes não podem conter Empresas diferentes.\r\nIgnora esta nota e continua a montagem do lote?");
  r.Vazio = QStringLiteral("Todas as notas selecionadas foram desprezadas na montagem do lote.");
  return frmSelecaoNFe::MontaLote(dm_.dba, NotasDaOperacao(MultSelOrd && !Marcadas().isEmpty()), r);
}

void TfrmSelecao::popEnviarNFSeClick() {
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, false};
  const QList<qint64> lote = MontaLoteNFSe("D,A,I,E,P");
  if (TdmNFE* nfe = ModuloNFe()) nfe->EnviaLoteNFSe(lote);
  btnAplicarClick();
}

void TfrmSelecao::popConsultarNFSeClick() {
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, false};
  const QList<qint64> notas = MontaLoteNFSe("D,A,P");
  if (TdmNFE* nfe = ModuloNFe()) nfe->BuscaAutorizacaoNFSe(notas);
  btnAplicarClick();
}

void TfrmSelecao::MarcaDesmarcaRPS(bool marca) {
  if (!TemDados(queSel)) return;
  frmSelecaoNFe::Fim fim{*this, true};
  const QList<qint64> notas = NotasQueCabem(
      [this, marca](const TEstadoNFe& e) {
        return (marca ? e.TpEmisNFSe != QLatin1String("2") : e.TpEmisNFSe == QLatin1String("2")) &&
               Em(e.StatusNFSe, ",N,I,E,V,L") && dm_.NotaEhNFSe(e.NuNota);
      },
      QStringLiteral("As Notas devem estar como \"Não enviada\", \"Enviada\",\"Aguardando Autorização\", \n\r\"Com "
                     "erro de Validação\", \"Pendente de Retorno\" ou \"Lote rejeitado\",\n\r") +
          (marca ? QStringLiteral("e não estar marcada como R.P.S.") : QStringLiteral("e estarem marcadas como R.P.S.")));
  if (TdmNFE* nfe = ModuloNFe()) {
    if (marca) nfe->MarcaRPS(notas);
    else nfe->DesmarcaRPS(notas);
  }
}

void TfrmSelecao::popMarcaraComoRPSClick() { MarcaDesmarcaRPS(true); }
void TfrmSelecao::popRetirarMarcaoRPSClick() { MarcaDesmarcaRPS(false); }

void TfrmSelecao::popBuscarAutorizacaoEmpresaDataClick() {
  dm_.CriaDmNFE();
  if (dmNFE) dmNFE->ExibeBuscaAutorizacaoEmpData();
  btnAplicarClick();
}

void TfrmSelecao::popInutilizacaoDeNumeracaoClick() {
  dm_.CriaDmNFE();
  if (dmNFE) dmNFE->ExibeInutilizacaoNFSe();
}
