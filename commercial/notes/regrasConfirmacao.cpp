// The named rules of the confirmation's check lists (see regrasConfirmacao.h).
#include "commercial/notes/regrasConfirmacao.h"

#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/parametroSim.h"
#include "base/parametrosDV.h"
#include "base/tsi/Listas.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/security/dmQuantTitVenc.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmLimCredito.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace regrasConfirmacao {

TNotaVista::TNotaVista(db::DataSet& cab, std::function<QString(const QString&)> top, QChar letra)
    : cab_(cab), top_(std::move(top)), letra_(letra) {}

// A field the dataset does not have reads as empty text instead of raising an error, so the rules
// work with headers that carry different fields. The other readers follow the same rule with their
// own zero or invalid value.
QString TNotaVista::Cab(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f ? f->AsString().trimmed() : QString();
}
// Keeps the blanks that Cab() trims; the access key check needs them, since a blank makes a key
// invalid.
QString TNotaVista::CabBruto(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f ? f->AsString() : QString();
}
// A missing or null date gives an invalid QDate, which the caller must test with isValid() before
// doing arithmetic with it.
QDate TNotaVista::CabData(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? os::ToQDate(f->AsDateTime()) : QDate();
}
// TDateTime(0) stands for a missing or null date and cannot be told from a stored zero, so callers
// ask CabVazio() first and choose their own fallback.
TDateTime TNotaVista::CabDataHora(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? f->AsDateTime() : TDateTime(0);
}
num::Decimal TNotaVista::CabQuantia(const char* campo) const { return conv::Quantia(cab_, campo); }
qint64 TNotaVista::CabInt(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f ? f->AsInteger() : 0;
}
double TNotaVista::CabDbl(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f ? f->AsFloat() : 0;
}
// A missing field, a null and text made only of blanks all count as empty, so a rule need not know
// which of them the dataset gives.
bool TNotaVista::CabVazio(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return !f || f->IsNull() || f->AsString().trimmed().isEmpty();
}
QString TNotaVista::Top(const char* campo) const { return top_ ? top_(QLatin1String(campo)).trimmed() : QString(); }
// Text that is not a whole number, blank included, converts to 0. A TOP without ATUALFIN therefore
// behaves like one that does not touch the financial.
qint64 TNotaVista::TopInt(const char* campo) const { return Top(campo).toLongLong(); }
// The letter given at construction wins over TIPMOV, so rules using Letra() and rules using
// Cab("TIPMOV") may see different types for the same note. The result is a null QChar when neither
// is known.
QChar TNotaVista::Letra() const {
  if (!letra_.isNull()) return letra_;
  const QString tipMov = Cab("TIPMOV");
  return tipMov.isEmpty() ? QChar() : tipMov.at(0);
}

bool TNotaVista::Aberta() const { return cab_.Active() && !cab_.IsEmpty(); }

// Copies the rows into a plain list so that the rules can stop at any item, or throw, without
// leaving the caller's dataset on another row. A null, closed or empty dataset gives an empty
// list.
QList<TItemVisto> ItensDaLista(db::DataSet* itens) {
  QList<TItemVisto> lidos;
  if (!itens || !itens->Active() || itens->IsEmpty()) return lidos;
  db::DataSet& d = *itens;
  const int linha = d.RecNo();
  d.DisableControls();
  // Puts the dataset back on the row it had. A failure to do so is swallowed, because
  // EnableControls must still run to match DisableControls, and because an error raised here would
  // hide the one being rethrown below.
  auto volta = [&d, linha] {
    try {
      if (linha > 0 && d.Active() && !d.IsEmpty()) d.SetRecNo(linha);
    } catch (...) {
    }
    d.EnableControls();
  };
  try {
    for (d.First(); !d.Eof(); d.Next())
      lidos.append({d.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(),
                    d.FieldByName(QStringLiteral("CODPROD")).AsInteger(), conv::TextoBrutoOpcional(d, "CONTROLE")});
  } catch (...) {
    volta();
    throw;
  }
  volta();
  return lidos;
}

// Codes 10 and 25 with the prefix SERV give " IN (:SERV0, :SERV1)" and append both values to
// binds. An empty list becomes the single code 0, since "IN ()" is not valid SQL. The prefix must
// not produce a name already in binds.
QString InCodigos(const QList<qint64>& codigos, const QString& prefixo, QList<QPair<QString, db::BoundValue>>& binds) {
  const QList<qint64> lista = codigos.isEmpty() ? QList<qint64>{0} : codigos;
  QStringList marcas;
  for (const qint64 c : lista) {
    const QString nome = prefixo + QString::number(marcas.size());
    marcas << QLatin1Char(':') + nome;
    binds.append({nome, db::BoundValue{c}});
  }
  return QStringLiteral(" IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Commas and line breaks both separate codes, empty pieces are skipped and repeated codes are kept
// once, in the order first seen: "10, 25", a line break and "10" give 10 and 25. One bad piece
// refuses the whole parameter, which chave names in the message.
QList<qint64> CodigosDaLista(const QString& texto, const QString& chave) {
  QList<qint64> codigos;
  QString t = texto;
  t.replace(QLatin1Char('\r'), QLatin1Char(',')).replace(QLatin1Char('\n'), QLatin1Char(','));
  static const QRegularExpression inteiro(QStringLiteral("^[0-9]+$"));
  for (const QString& parte : t.split(QLatin1Char(','))) {
    const QString c = parte.trimmed();
    if (c.isEmpty()) continue;
    bool ok = false;
    const qint64 codigo = c.toLongLong(&ok);
    // toLongLong accepts a sign, so the pattern is what refuses "+5" and "-5"; ok is what refuses
    // a run of digits too long for 64 bits.
    if (!ok || !inteiro.match(c).hasMatch())
      throw Exception(QStringLiteral("O parâmetro %1 deve ter somente códigos inteiros; \"%2\" não é um código.")
                          .arg(chave, c));
    if (!codigos.contains(codigo)) codigos << codigo;
  }
  return codigos;
}

// ---- the header's confirmation ----------------------------------------------------------

void ValidaDataEntradaSaida(TDmTSI& dm, const TNotaVista& n) {
  // With DTCALCVENC 2 the entry date is the base of the due dates, as ValidaPrimeiraParcela also
  // reads it, so it cannot stay blank.
  if (dm.ParamInteiro(QStringLiteral("DTCALCVENC")) == 2 && n.CabVazio("DTENTSAI"))
    throw Exception(QStringLiteral("O campo Data de Ent./Saída é de preenchimento obrigatório."));
}

// Only answers the question, and changes no title. It holds under the same DTCALCVENC 2 that makes
// ValidaDataEntradaSaida demand the date, for a note in status "A" whose TOP moves the financial.
bool RefazTitulosAntes(TDmTSI& dm, const TNotaVista& n) {
  return dm.ParamInteiro(QStringLiteral("DTCALCVENC")) == 2 && n.Cab("STATUSNOTA") == QLatin1String("A") &&
         n.TopInt("ATUALFIN") != 0;
}

bool ConfirmadaNaTela(const TNotaVista& n) { return n.Cab("STATUSNOTA") == QLatin1String("L"); }

// Values that contradict the model throw at once, whatever exigir says. Fields that are merely
// missing are gathered in faltam and, at the end, thrown when exigir is true or returned as text
// for the caller to show. An empty result means there is nothing to fill in.
QString ValidaModeloDocumento(TDmTSI& dm, const TNotaVista& n, bool exigir) {
  if (!n.Aberta() || n.CabVazio("NUNOTA")) return {};
  const qint64 codEmp = n.CabInt("CODEMP");
  bool livroSemNFe = false;
  // The company is queried only for an unconfirmed note with company and TOP filled in whose TOP
  // writes the fiscal book. A company that does not use NF-e then opens the key, the issue kind
  // and the status to checking.
  if (codEmp != 0 && n.CabInt("CODTIPOPER") != 0 && n.Top("ATUALLIVFIS") == QLatin1String("S") &&
      n.Cab("STATUSNOTA") != QLatin1String("L")) {
    const QString nfeEmpresa = dm.dba
                                   .SelectValue(QStringLiteral("SELECT NFE FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                                {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})
                                   .toString();
    livroSemNFe = !TDmTSI::EmpresaUsaNFe(nfeEmpresa);
  }
  // A TOP with NFE "T" opens the key alone; the issue kind and the status are checked only for
  // livroSemNFe. When neither condition holds, not even the typed model is checked.
  const bool chaveEditavel = n.Top("NFE") == QLatin1String("T") || livroSemNFe;
  const bool emissaoEditavel = livroSemNFe;
  if (!chaveEditavel) return {};
  // 1. A typed model must be one of the document models.
  const bool temModelo = !n.CabVazio("CODMODDOCNOTA");
  if (temModelo) {
    db::DataSet& modelos = dm.Listas().TabModDoc();
    modelos.Open();
    if (!modelos.Locate(QStringList{QStringLiteral("CODMODDOC")}, QVariantList{QVariant(n.CabInt("CODMODDOCNOTA"))}))
      throw Exception(QStringLiteral("Impostos: Modelo do Documento Fiscal está inválido."));
  }
  // 2. The model in force, and whether it is electronic.
  qint64 modelo = temModelo ? n.CabInt("CODMODDOCNOTA") : 0;
  // A blank or zero model falls back to the TOP's CODMODDOC, so a note with no model under a TOP
  // of model 55 must still have its access key.
  if (modelo == 0) modelo = n.TopInt("CODMODDOC");
  const bool eletronico = modelo == 55 || modelo == 57;
  QString faltam;
  // 3. The access key: 44 characters without blanks (as typed, untrimmed).
  const QString chave = n.CabBruto("CHAVENFE");
  const bool temChave = !chave.isEmpty();
  if (eletronico && temChave) {
    // The size is taken from the raw text: 44 good characters followed by a blank make 45 and are
    // refused, where a trimmed reading would let them pass.
    if (chave.size() != 44 || chave.contains(QLatin1Char(' ')))
      throw Exception(
          QStringLiteral("Impostos: A \"Chave NF-e\" deve ser informada com 44 caracteres e sem espaço em branco."));
  } else if (eletronico) {
    faltam += QStringLiteral("\n\r\"Chave NF-e\"");
  } else if (temChave) {
    throw Exception(QStringLiteral("Impostos: O \"Modelo do Documento Fiscal\" não permite informar a \"Chave NF-e\"."));
  }
  if (emissaoEditavel) {
    // 4. The issue kind: 1 to 4.
    const qint64 emissao = n.CabInt("TPEMISNFE");
    if (!eletronico && emissao != 0)
      throw Exception(
          QStringLiteral("Impostos: O \"Modelo do Documento Fiscal\" não permite informar a \"Emissão NF-e\"."));
    // Zero means not informed and is left to the missing list below; any other value outside 1 to
    // 4 contradicts the list and throws.
    if (eletronico && emissao != 0 && (emissao < 1 || emissao > 4))
      throw Exception(QStringLiteral("Impostos: O \"Modelo do Documento Fiscal\" permite \"Emissão NF-e\" somente com uma "
                                     "das opções da lista."));
    if (eletronico && emissao == 0) faltam += QStringLiteral("\n\r\"Emissão NF-e\"");
    // 5. The status: approved or denied.
    const QString status = n.Cab("STATUSNFE");
    if (eletronico && !status.isEmpty() && status != QLatin1String("A") && status != QLatin1String("D"))
      throw Exception(QStringLiteral("Impostos: O \"Modelo do Documento Fiscal\" permite \"Status NF-e\" somente "
                                     "\"Aprovada\" ou \"DENEGADA\"."));
    if (eletronico && status.isEmpty()) faltam += QStringLiteral("\n\r\"Status NF-e\"");
    if (!eletronico && !status.isEmpty())
      throw Exception(
          QStringLiteral("Impostos: O \"Modelo do Documento Fiscal\" não permite informar a \"Status NF-e\"."));
  }
  // 6. What is missing.
  if (faltam.isEmpty()) return {};
  const QString texto =
      QStringLiteral("Impostos: O \"Modelo do Documento Fiscal\" precisa que os campos abaixo sejam informados:") + faltam;
  // The same text serves both uses, so what a caller shows as a notice matches what the
  // confirmation would refuse with.
  if (exigir) throw Exception(texto);
  return texto;
}

// Only operations listed in the parameter need the report, and an empty parameter demands it of
// none. Each item needs its own TGFHVI row with the same SEQUENCIA: a note with three items and
// reports for two is refused. A parameter with a bad code throws for every stored note.
void ValidaLaudoHVI(TDmTSI& dm, const TNotaVista& n) {
  const qint64 nuNota = n.NuNota();
  if (nuNota <= 0) return;
  const QString chave = QString::fromLatin1(dv::kTOPsLaudoHVI);
  if (!CodigosDaLista(dm.ParamTexto(chave), chave).contains(n.CabInt("CODTIPOPER"))) return;
  if (dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND NOT EXISTS "
                                      "(SELECT 1 FROM TGFHVI HVI WHERE HVI.NUNOTA = ITE.NUNOTA AND HVI.SEQUENCIA = "
                                      "ITE.SEQUENCIA)"),
                       conv::Nota(nuNota))
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Existem produtos sem laudo HVI."));
}

void ValidaCaixasDevolucao(const TNotaVista& n) {
  // Goes by Letra(), so a letter given to the view decides whether the note is a return, ahead of
  // TIPMOV.
  if (n.Letra() == QLatin1Char('D') && !DmEst().TemCaixas(n.NuNota(), 0))
    throw Exception(QStringLiteral("Devolução sem caixas vinculadas, não pode ser confirmada."));
}

void ValidaPrevisaoEntrega(TdmNumeracaoMotor& m, const TNotaVista& n) {
  if (n.Letra() != QLatin1Char('C') && n.Top("PROVISENTREGA") == QLatin1String("S")) m.ValidaPrevisaoEntrega(n.NuNota());
}

// Checks from the whole to the parts: StatusConferencia with item 0 speaks for the note, and only
// when that is "S" are the items read and asked one by one. Either of the two TOP settings being
// "S" is enough to demand the check.
void ValidaConferenciaImpostosItens(TDmTSI& dm, qint64 nuNota, const QString& tipMov, const QString& confImposto,
                                    const QString& confCFOP, const TItensVistos& itens) {
  const bool compra = tipMov.trimmed() == QLatin1String("C");
  if (!compra || (confImposto.trimmed() != QLatin1String("S") && confCFOP.trimmed() != QLatin1String("S"))) return;
  if (nuNota <= 0) return;
  if (dm.StatusConferencia(nuNota, 0) != QLatin1String("S"))
    throw Exception(QStringLiteral(
        "Esta Nota exige conferência de Impostos pela TOP, \nmas eles não foram digitados ou a conferência não está Ok."));
  // Without the callback only the note's own status counts. The first item that is not "S" stops
  // the check, and its description is read only then, for the message.
  for (const TItemVisto& item : itens ? itens() : QList<TItemVisto>{}) {
    if (dm.StatusConferencia(nuNota, static_cast<int>(item.Sequencia)) == QLatin1String("S")) continue;
    const QString descricao =
        dm.dba
            .SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                         {{QStringLiteral("CODPROD"), conv::Int(item.CodProd)}})
            .toString();
    throw Exception(QStringLiteral("Esta Nota exige conferência de Impostos pela TOP, \n") +
                    QStringLiteral("mas para o Item  %1 - %2 eles não foram digitados ou a conferência não está Ok. ")
                        .arg(item.CodProd)
                        .arg(descricao));
  }
}

// The query for divergences runs only when taxes or CFOP were confirmed; otherwise the answer is
// false without touching the database.
bool ExigeConferenciaImpostos(TDmTSI& dm, qint64 nuNota, bool impostosConfirmados, bool cfopConfirmado) {
  return (impostosConfirmados || cfopConfirmado) && TdmNumeracaoMotor::TemMotivosConferenciaImpostos(dm, nuNota);
}

// The earlier request of event 46 is removed before a new one is made, so the answer concerns this
// check and not a former one. Value and limit are both 1 because the release is a plain yes or no.
// Without a Solicita callback the check refuses.
void ValidaConferenciaImpostos(qint64 nuNota, const TLiberacoes& lib) {
  if (nuNota <= 0) return;
  if (lib.Remove) lib.Remove(46);
  const num::Decimal um = num::Decimal::Inteiro(1);
  if (!lib.Solicita || !lib.Solicita(nuNota, 46, QStringLiteral("Conferência"), um, um))
    throw Exception(QStringLiteral("Existe pendências na conferência de Imposto."));
}

void ValidaDireitoAlteracao(bool podeIncluir, bool podeAlterar) {
  // Either right is enough; the refusal needs both to be missing.
  if (!podeIncluir && !podeAlterar) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
}

void ValidaDataCritica(TDmTSI& dm, qint64 nuNota, const QString& tipMov, const QString& retDataCritica,
                       const TItensVistos& itens) {
  if (tipMov.trimmed() != QLatin1String("P") || !ParametroSim(dm, "USACANALVENDA") ||
      retDataCritica.trimmed() != QLatin1String("S") || nuNota <= 0)
    return;
  for (const TItemVisto& item : itens ? itens() : QList<TItemVisto>{})
    if (item.Controle.trimmed().isEmpty())
      throw Exception(QStringLiteral("Este pedido não pode ser confirmado. Existe Restrição de Data Crítica."));
  // Every item has its lot: the restriction mark is lifted.
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET RETDATACRITICA = 'N' WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
}

void ValidaNumeracaoManual(const TNotaVista& n) {
  if (n.CabInt("NUMNOTA") == 0 && n.Top("BASENUMERACAO") == QLatin1String("S"))
    throw Exception(QStringLiteral("Base de Numeração da TOP marcada para Manual e o número não foi informado."));
}

bool FaltaDigital(const TNotaVista& n) { return n.Top("AUTDIGITAL") == QLatin1String("S") && n.CabVazio("DIGITAL"); }

// Applies to TOPs that use the WMS with the update kind "E". Without CONFENTRMANWMS, a note that
// has WMS items cannot be confirmed by hand at all; a note that gets past this and was already
// sent to the WMS must still pass the module's own check of the receipt.
void ValidaEntradaWMS(TDmTSI& dm, const TNotaVista& n) {
  if (n.Top("UTILIZAWMS") == QLatin1String("N") || n.Top("TIPATUALWMS") != QLatin1String("E")) return;
  TdmWMS& wms = RegistroDmWMS::Instancia();
  if (!ParametroSim(dm, "CONFENTRMANWMS") && wms.NotaTemItensWMS(n.NuNota()))
    throw Exception(QStringLiteral(
        "'Atualização do WMS', na TOP, está configurada para 'Entrar', e isto não permite confirmação manual.\n"
        "A confirmação será automática após a conferência de entrada."));
  if (wms.NotaEnviadaWMS(n.NuNota(), QStringLiteral("E"))) wms.ValidaConfirmacaoRecebimento(n.NuNota());
}

// Counts the items whose product has RECEITUARIO "S", not the prescriptions filled in.
// ValidaReceituarios passes the result on as the number to check against.
qint64 ItensComReceituario(TDmTSI& dm, qint64 nuNota) {
  return dm.dba
      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
                                  "WHERE ITE.NUNOTA = :NUNOTA AND PRO.RECEITUARIO = 'S' AND ITE.SEQUENCIA > 0"),
                   conv::Nota(nuNota))
      .toLongLong();
}

void ValidaReceituarios(TDmTSI& dm, qint64 nuNota, bool receituarioOferecido) {
  if (receituarioOferecido) TdmNumeracaoMotor::ValidaReceituarios(dm, nuNota, ItensComReceituario(dm, nuNota));
}

// Only an explicit "N" in APROVADO counts as not checked; a blank one does not. The result is an
// answer for the caller, while ValidaTransferenciaConferida throws on a similar condition.
bool FaltaConferenciaCompra(TDmTSI& dm, const TNotaVista& n) {
  return ParametroSim(dm, "CONFMULTCODBAR") && n.Top("EXIGECONF") == QLatin1String("S") &&
         n.Cab("APROVADO") == QLatin1String("N") && n.Cab("TIPMOV") == QLatin1String("C");
}

// The movement type is not tested here, so the caller must call this for transfers only; any other
// note with the same settings would be refused too.
void ValidaTransferenciaConferida(TDmTSI& dm, const TNotaVista& n) {
  if (ParametroSim(dm, "EXIGECONFTRANSF") && n.Top("EXIGECONF") == QLatin1String("S") && n.Cab("APROVADO") == QLatin1String("N"))
    throw Exception(QStringLiteral("Transferência não conferida."));
}

bool EscolheTipoNegociacao(const TNotaVista& n, qint64 nroParcelas, qint64 tipoEscolhido) {
  return nroParcelas != 0 && tipoEscolhido == 0 && n.TopInt("ATUALFIN") != 0 && n.CabDbl("VLRNOTA") != 0;
}

// The release is needed when exigeLiberacao says so, or when descIndeniz is on and a request of
// event 18 is already stored for the note. The stored requests are read only in the second case.
// Once needed, Solicita decides, and its absence refuses.
void ValidaTOPExigeLiberacao(TDmTSI& dm, qint64 nuNota, bool exigeLiberacao, bool descIndeniz,
                             const TLiberacoes& lib) {
  if (!exigeLiberacao &&
      (!descIndeniz ||
       dm.dba
               .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = "
                                           "'TGFCAB' AND EVENTO = 18"),
                            {{QStringLiteral("NUCHAVE"), conv::Int(nuNota)}})
               .toLongLong() == 0))
    return;
  const num::Decimal um = num::Decimal::Inteiro(1);
  if (!lib.Solicita || !lib.Solicita(nuNota, 18, QString(), um, um))
    throw Exception(QStringLiteral("Nota exige liberação."));
}

// ---- the header's checks before confirming ------------------------------------------------

void ValidaNumeroNota(const TNotaVista& n) {
  if (n.Top("NUMSOMAUT") == QLatin1String("S") && n.Top("BASENUMERACAO") != QLatin1String("A") && n.CabInt("NUMNOTA") != 0)
    throw Exception(QStringLiteral("Número da nota não pode ser informado."));
  if (n.Top("BASENUMERACAO") == QLatin1String("S") && n.CabInt("NUMNOTA") == 0)
    throw Exception(QStringLiteral("Número de nota deve ser diferente de zero."));
}

// A company without a follow-up TOP reads 0, which is excluded first; otherwise a note with no
// operation type would match it.
bool TOPAcompanhamento(TDmTSI& dm, const TNotaVista& n) {
  const int topAcompanhamento = dm.CodTipOperAcomp(static_cast<int>(n.CabInt("CODEMP")));
  return topAcompanhamento != 0 && topAcompanhamento == n.CabInt("CODTIPOPER");
}

// Asks three questions in a fixed order: a rejected analysis, no analysis at all, and one still
// pending. The first two refuse outright; only the pending one can be let through, by a release of
// event 45.
void ValidaLaudoMateriaPrima(TDmTSI& dm, qint64 nuNota, bool exigeLaudo, const TLiberacoes& lib) {
  if (nuNota <= 0 || !exigeLaudo) return;
  auto existe = [&](const char* sql) {
    db::Query q(nullptr, &dm.dba);
    q.SQL = QStringList{QLatin1String(sql)};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    return !q.Eof();
  };
  // Within each CODCLT only the analysis with the latest DHANALISE counts, so a rejection followed
  // by a later approval does not stop the note. Kinds with CONFNEGADO other than "N" do not refuse
  // here.
  if (existe("SELECT (1) FROM TGACLL CLL, TGACLT CLT WHERE CLL.NUNOTA = :NUNOTA AND CLL.STATUS = 'R' "
             "AND CLT.CODCLT = CLL.CODCLT AND CLT.CONFNEGADO = 'N' AND CLL.DHANALISE = (SELECT "
             "MAX(DHANALISE) FROM TGACLL WHERE NUNOTA = :NUNOTA AND CODCLT = CLT.CODCLT)"))
    throw Exception(QStringLiteral("Laudo de matéria-prima reprovado."));
  if (!existe("SELECT (1) FROM TGACLL CLL WHERE CLL.NUNOTA = :NUNOTA"))
    throw Exception(QStringLiteral("O tipo de operação exige laudo de matéria-prima."));
  // The note's latest analysis still pending.
  if (existe("SELECT 1 FROM TGACLL CLL, TGACLT CLT WHERE CLL.NUNOTA = :NUNOTA AND CLL.CODCLT = "
             "CLT.CODCLT AND CLL.NUCLL = (SELECT MAX(NUCLL) FROM TGACLL WHERE NUNOTA = :NUNOTA) AND "
             "((CLT.CONFNEGADO = 'N' AND COALESCE(CLL.APROVADO, 'N') <> 'S') OR CLL.APROVADO = 'N')") &&
      (!lib.Solicita || !lib.Solicita(nuNota, 45, QString(), {}, {})))
    throw Exception(QStringLiteral("Aguardando liberação de laudo de matéria-prima."));
}

void ValidaAnaliseItens(qint64 nuNota, const QString& exigAnalItens, const TLiberacoes& lib) {
  if (exigAnalItens.trimmed() != QLatin1String("S")) {
    // When the analysis is no longer demanded, a request left by an earlier attempt is withdrawn,
    // so that none stays open for a note that does not need it.
    if (lib.Remove) lib.Remove(41);
    return;
  }
  const num::Decimal um = num::Decimal::Inteiro(1);
  if (!lib.Solicita || !lib.Solicita(nuNota, 41, QString(), um, um))
    throw Exception(QStringLiteral("Nota exige Análise de Itens."));
}

// An empty result means the note needs no change; a value is the fee that VLRJURO should hold, and
// it may be 0. With VLRJURO 3.50, a fee of 3.50 gives nothing and a fee of 4.00 gives 4.00.
std::optional<double> TaxaBoletaDevida(TdmNumeracaoMotor& m, const TNotaVista& n, bool taxBolNot,
                                       bool acompanhamento, bool isento) {
  if (!taxBolNot || n.Letra() != QLatin1Char('V') || acompanhamento || isento) return std::nullopt;
  const double taxa = m.TaxaBoletaNota(n.NuNota());
  // Both amounts are doubles, so the small tolerance keeps a binary rounding difference from being
  // reported as a new fee on each call.
  if (std::abs(n.CabDbl("VLRJURO") - taxa) <= 0.000001) return std::nullopt;
  return taxa;
}

bool SubstituicaoNegativa(const TNotaVista& n) { return n.CabDbl("VLRSUBST") < 0; }

// Purchase side only. With a note of 1000, VLRINSS 110 and IRFRETIDO "S" the limit is 1110, so a
// base of 1100 is accepted; without the retention the same base is above 1000 and is reported. A
// base equal to the limit is not above it.
bool BaseICMSAcimaDoTotal(const TNotaVista& n, bool ladoVenda) {
  if (ladoVenda) return false;
  const double limite = n.CabDbl("VLRNOTA") + (n.Cab("IRFRETIDO") == QLatin1String("S") ? n.CabDbl("VLRINSS") : 0);
  return n.CabDbl("BASEICMS") > limite;
}

void ValidaValidadeLotes(TDmTSI& dm, qint64 nuNota, qint64 diasMinimos, const TLiberacoes& lib) {
  if (nuNota <= 0 || diasMinimos < 1) return;
  const QDate limite = os::ToQDate(dm.DataServidor()).addDays(diasMinimos);
  db::Query itens(nullptr, &dm.dba);
  // Takes the items with a lot whose product is controlled by lot (TIPCONTEST "L"). The subquery
  // gives the earliest expiry among the stock rows of the same company, location, product and lot,
  // so the oldest one speaks for the lot. No such row gives a null date.
  itens.SQL = QStringList{
      QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, ITE.CONTROLE,"),
      QStringLiteral(" (SELECT MIN(EST.DTVAL) FROM TGFEST EST WHERE EST.CODEMP = ITE.CODEMP AND EST.CODLOCAL ="),
      QStringLiteral("  ITE.CODLOCALORIG AND EST.CODPROD = ITE.CODPROD AND EST.CONTROLE = ITE.CONTROLE) AS DTVAL"),
      QStringLiteral("FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND ITE.CONTROLE <> ' '"),
      QStringLiteral("AND PRO.TIPCONTEST = 'L'"),
      QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  QString lotes;
  for (; !itens.Eof(); itens.Next()) {
    const db::Field& validade = itens.FieldByName(QStringLiteral("DTVAL"));
    // The expiry must fall after the limit: on 10 March with 30 days the limit is 9 April, so a
    // lot expiring on 9 April is listed and one of 10 April passes. A lot without an expiry date
    // is not listed.
    if (validade.IsNull() || os::ToQDate(validade.AsDateTime()) > limite) continue;
    lotes += QStringLiteral("Produto: (%1 - %2 ) Lote: [%3] Data de Validade do produto: %4\r\n")
                 .arg(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger())
                 .arg(itens.FieldByName(QStringLiteral("DESCRPROD")).AsString(),
                      itens.FieldByName(QStringLiteral("CONTROLE")).AsString(), os::DateToStr(validade.AsDateTime()));
  }
  if (lotes.isEmpty()) return;
  // The old request goes first because the new one carries the list of lots as its text, and that
  // list may have changed since.
  if (lib.Remove) lib.Remove(61);
  const num::Decimal um = num::Decimal::Inteiro(1);
  if (!lib.Solicita || !lib.Solicita(nuNota, 61, lotes, um, um))
    throw Exception(QStringLiteral("Aguardando liberação de data de validade por alçada."));
}

bool LiberacaoItensPendente(TDmTSI& dm, qint64 nuNota, int evento) {
  if (nuNota <= 0) return false;
  db::Query lib(nullptr, &dm.dba);
  // A refused row first; then the highest order, the lowest granted value.
  lib.SQL = QStringList{QStringLiteral("SELECT VLRATUAL, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE "
                                       "AND TABELA = 'TGFITE' AND EVENTO = :EVENTO ORDER BY COALESCE(REPROVADO, 'N') "
                                       "DESC, ORDEM DESC, VLRLIBERADO, SEQCASCATA DESC, VLRATUAL")};
  lib.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuNota);
  lib.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  lib.Open();
  // No stored request means nothing is pending; this function only reads, and making the request
  // is left to others.
  if (lib.Eof()) return false;
  const num::Decimal atual = lib.FieldByName(QStringLiteral("VLRATUAL")).AsDecimal();
  const num::Decimal liberado = lib.FieldByName(QStringLiteral("VLRLIBERADO")).AsDecimal();
  // Only the first row in the order above is judged. A granted value of zero is pending; otherwise
  // a request of 150 with 100 granted is pending and one with 150 granted is not.
  return liberado.Zero() || (!atual.Zero() && atual > liberado);
}

bool LiberacaoCompraItensPendente(TDmTSI& dm, const TNotaVista& n, const std::function<void()>& pedeItens) {
  const qint64 nuNota = n.NuNota();
  if (nuNota <= 0 || n.Top("SOLCOMPRA") != QLatin1String("S")) return false;
  db::Query lib(nullptr, &dm.dba);
  lib.SQL = QStringList{QStringLiteral("SELECT REPROVADO, VLRATUAL, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE "
                                       "AND TABELA = 'TGFITE' AND EVENTO = 40 ORDER BY SEQUENCIA")};
  lib.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuNota);
  lib.Open();
  // Without stored requests the caller is asked to file them, and the query is closed and opened
  // again so that it reads the new rows. If there are still none, nothing is pending.
  if (lib.Eof() && pedeItens) {
    lib.Close();
    pedeItens();
    lib.Open();
  }
  bool pendente = false;
  // The loop goes on after finding a pending row, because a refused row further down must still
  // throw instead of being reported as merely pending.
  for (; !lib.Eof(); lib.Next()) {
    if (lib.FieldByName(QStringLiteral("REPROVADO")).AsString().trimmed() == QLatin1String("S"))
      throw Exception(QStringLiteral("Solicitação de Liberação reprovada."));
    if (num::ParaMoeda(lib.FieldByName(QStringLiteral("VLRATUAL")).AsDecimal()) >
        num::ParaMoeda(lib.FieldByName(QStringLiteral("VLRLIBERADO")).AsDecimal()))
      pendente = true;
  }
  return pendente;
}

// The base date follows DTCALCVENC: 2 takes DTENTSAI, 1 takes DTFATUR, and any other value, or a
// blank date, falls back to DTNEG. Without a valid base or first due date the rule passes. A
// prazoMaximo of 0 turns it off.
void ValidaPrimeiraParcela(const TNotaVista& n, qint64 prazoMaximo, qint64 dtCalcVenc,
                           const std::function<QDate()>& primeiroVencimento) {
  if (prazoMaximo == 0 || n.TopInt("ATUALFIN") == 0 || !primeiroVencimento) return;
  auto data = [&n](const char* campo) { return n.CabVazio(campo) ? QDate() : n.CabData(campo); };
  QDate base;
  if (dtCalcVenc == 2) base = data("DTENTSAI");
  if (!base.isValid() && dtCalcVenc == 1) base = data("DTFATUR");
  if (!base.isValid()) base = data("DTNEG");
  if (!base.isValid()) return;
  // Read only after a base date is known, so the caller's work to find the first due date is not
  // done in vain.
  const QDate primeira = primeiroVencimento();
  if (!primeira.isValid()) return;
  // The last day is included: a base of 1 March and 30 days allow a first installment up to 31
  // March, and 1 April is refused.
  const QDate ultima = base.addDays(prazoMaximo);
  if (primeira > ultima)
    throw Exception(QStringLiteral("Data da primeira parcela deve estar entre ") + os::DateToStr(os::FromQDate(base)) +
                    QStringLiteral(" e ") + os::DateToStr(os::FromQDate(ultima)) + QStringLiteral("."));
}

void ValidaTOPPedidoFrete(TDmTSI& dm, const TNotaVista& n, const QString& servFret) {
  const qint64 nuNota = n.NuNota();
  if (nuNota <= 0 || n.Top("PEDFRETE") != QLatin1String("S")) return;
  QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}};
  // InCodigos adds the service codes to p, which already holds NUNOTA, so it must run before p is
  // handed to the query.
  const QString in = InCodigos(CodigosDaLista(servFret, QStringLiteral("SERVFRET")), QStringLiteral("SERV"), p);
  const qint64 qtd =
      dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(CODPROD) AS QTD FROM TGFITE WHERE NUNOTA = :NUNOTA AND PENDENTE = "
                                      "'S' AND CODPROD") + in,
                       p)
          .toLongLong();
  // Exactly one pending item may be a listed freight service; none and two are refused alike. With
  // an empty SERVFRET the list holds only the code 0.
  if (qtd != 1)
    throw Exception(QStringLiteral("A TOP é de \"Pedido de Frete\".\n\rDeve ter somente um serviço e este deve estar no "
                                   "parâmetro SERVFRET."));
}

// Checks in order that the order number fits the note, that the order can be used, that the
// freight is filled in and, with checaSaldo, that the order still has the balance. Each step
// relies on the one before it.
void ValidaPedidoFrete(TDmTSI& dm, const TNotaVista& n, const QString& servFret, const QDate& desde,
                       bool checaSaldo) {
  if (!n.Aberta()) return;
  const qint64 pedido = n.CabInt("NUNOTAPEDFRET");
  const QString cifFob = n.Cab("CIF_FOB");
  // A blank CIF_FOB counts as FOB. When the order is not demanded it may not be filled in either,
  // so a number left over after a change of TOP or freight type is refused.
  const bool exige = n.Top("EXIGEPEDFRET") == QLatin1String("S") && (cifFob.isEmpty() || cifFob == QLatin1String("F")) &&
                     n.Cab("TIPFRETE") == QLatin1String("N");
  if (!exige) {
    if (pedido != 0)
      throw Exception(QStringLiteral(
          "Para informar o \"Nro Único Ped.Frete\", a TOP deve ter o campo \"Exige Pedido de Frete p/Frete Extra "
          "Nota?\" marcado,\n\ro \"Tipo do Valor do Frete\" da nota tem que ser Extra nota.\n\re o \"Frete\" da nota "
          "tem que ser FOB."));
    return;
  }
  if (pedido == 0) throw Exception(QStringLiteral("A TOP exige informar o \"Nro Único Ped.Frete\"."));
  const QList<qint64> servicosFrete = CodigosDaLista(servFret, QStringLiteral("SERVFRET"));
  QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("PEDIDO"), db::BoundValue{pedido}},
                                          {QStringLiteral("DTREF"), db::BoundValue{QVariant(desde), db::FieldType::Date}}};
  const QString in = InCodigos(servicosFrete, QStringLiteral("SERV"), p);
  // The join on DHTIPOPER reads PEDFRETE from the version of the TOP the order was made under, not
  // the latest one. The order must also be confirmed, pending, dated from desde on and hold a
  // pending freight service. An order that does not exist gives the same zero count.
  const qint64 aberto =
      dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB INNER JOIN TGFTOP TPO ON TPO.CODTIPOPER = "
                                      "CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :PEDIDO AND "
                                      "CAB.DTNEG >= :DTREF AND CAB.TIPMOV = 'O' AND CAB.PENDENTE = 'S' AND "
                                      "CAB.STATUSNOTA = 'L' AND TPO.PEDFRETE = 'S' AND EXISTS (SELECT 1 FROM TGFITE ITE "
                                      "WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.PENDENTE = 'S' AND ITE.CODPROD") +
                           in + QStringLiteral(")"),
                       p)
          .toLongLong();
  if (aberto == 0) throw Exception(QStringLiteral("\"Nro Único Ped.Frete\" informado não pode ser utilizado."));
  const num::Decimal frete = n.CabQuantia("VLRFRETE").Arredonda(4);
  if (frete == num::Decimal())
    throw Exception(QStringLiteral(
        "A TOP exige informar o \"Nro Único Ped.Frete\" e o \"Valor do Frete\" tem que ser informado."));
  if (!checaSaldo) return;
  // A second list of binds is built because p also carries DTREF, which this query does not have.
  QList<QPair<QString, db::BoundValue>> ps{{QStringLiteral("PEDIDO"), db::BoundValue{pedido}}};
  const QString ins = InCodigos(servicosFrete, QStringLiteral("SERV"), ps);
  // The first balance row of the order.
  const QVariant saldo = dm.dba.SelectValue(
      QStringLiteral("SELECT (COALESCE(QTDNEG, 0) - COALESCE(QTDENTREGUE, 0)) * COALESCE(VLRUNIT, 0) AS VLRSALDOPEDFRETE "
                     "FROM TGFITE WHERE NUNOTA = :PEDIDO AND PENDENTE = 'S' AND CODPROD") +
          ins + QStringLiteral(" ORDER BY SEQUENCIA"),
      ps);
  // With 10 ordered, 4 delivered and a unit value of 50 the balance is 300: a freight of 300.00
  // passes and 300.01 does not. A null or absent row counts as no balance.
  const num::Decimal disponivel = saldo.isValid() && !saldo.isNull() ? conv::Quantia(saldo).Arredonda(4) : num::Decimal();
  if (disponivel < frete)
    throw Exception(
        QStringLiteral("\"Nro Único Ped.Frete\" informado não possui saldo para o valor de frete dessa nota."));
}

void ValidaValorParcelas(TDmTSI& dm, const TNotaVista& n) {
  const qint64 nuNota = n.NuNota();
  if (nuNota <= 0 || n.Top("CUPOMFISCAL") != QLatin1String("S")) return;
  db::Query fin(nullptr, &dm.dba);
  // The ascending order is what the loop below rests on: it makes the running sum the total of the
  // smallest installments.
  fin.SQL = QStringList{QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUNOTA = :NUNOTA AND CODEMP = :CODEMP AND "
                                       "VLRDESDOB > 0 ORDER BY VLRDESDOB")};
  fin.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  fin.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(n.CabInt("CODEMP"));
  fin.Open();
  const num::Decimal vlrNota = n.CabQuantia("VLRNOTA");
  num::Decimal soma;
  int parcelas = 0;
  for (; !fin.Eof(); fin.Next()) {
    // The sum is tested before the current installment is added, so the largest one is never part
    // of it. For a note of 100, installments of 30, 40 and 50 test 30 and 70 and pass; 60, 60 and
    // 70 test 60 and then 120, and are refused as two installments.
    if (parcelas > 0 && soma > vlrNota)
      throw Exception((parcelas == 1 ? QStringLiteral("O valor da parcela")
                                     : QStringLiteral("A somatória das %1 parcelas").arg(parcelas)) +
                      QStringLiteral(" de menor valor\r\ndeve ser menor que o total da nota."));
    soma += fin.FieldByName(QStringLiteral("VLRDESDOB")).AsDecimal();
    ++parcelas;
  }
}

// One body serves both limits: event 13 with VENDAMIN and event 14 with VENDAMAX. Whenever the
// limit does not apply or is respected, the stored request of that event is withdrawn, so a
// corrected note does not keep an old one.
void ValidaLimiteTipoNegociacao(TDmTSI& dm, const TNotaVista& n, bool minimo, const num::Decimal& bonificados,
                                const TLiberacoes& lib) {
  if (!n.Aberta()) return;
  const int evento = minimo ? 13 : 14;
  auto retira = [&lib, evento] {
    if (lib.Remove) lib.Remove(evento);
  };
  // The limit of the note's negotiation-type version; 0 without one.
  num::Decimal limite;
  if (!n.CabVazio("CODTIPVENDA")) {
    const QString coluna = minimo ? QStringLiteral("VENDAMIN") : QStringLiteral("VENDAMAX");
    QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODTIPVENDA"), db::BoundValue{n.CabInt("CODTIPVENDA")}}};
    QString sql = QStringLiteral("SELECT %1 FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA").arg(coluna);
    // Picks the version in force for the note, the newest one not after DHTIPVENDA; without that
    // date the newest of all is taken.
    if (!n.CabVazio("DHTIPVENDA")) {
      sql += QStringLiteral(" AND DHALTER <= :DHALTER");
      p.append({QStringLiteral("DHALTER"),
                db::BoundValue{QVariant(os::ToQDateTime(n.CabDataHora("DHTIPVENDA"))), db::FieldType::DateTime}});
    }
    limite = conv::Quantia(dm.dba.SelectValue(sql + QStringLiteral(" ORDER BY DHALTER DESC"), p));
  }
  const QString tipMov = n.Cab("TIPMOV");
  // A limit of zero means the negotiation type sets none; it must not be read as a maximum of
  // zero, which would refuse every sale.
  if ((tipMov != QLatin1String("L") && tipMov != QLatin1String("P") && tipMov != QLatin1String("V")) || limite.Zero()) {
    retira();
    return;
  }
  // Amounts compared as the stored fixed point.
  const num::Decimal valor = (n.CabQuantia("VLRNOTA") - bonificados).Arredonda(4);
  const num::Decimal lim = limite.Arredonda(4);
  // Reaching the limit exactly is accepted on both sides: a maximum of 500 takes a note of 520
  // with 20 in bonus items, since these are subtracted first.
  if (minimo ? lim <= valor : lim >= valor) {
    retira();
    return;
  }
  num::Decimal permitido = minimo ? -limite : limite;
  const bool liberada = lib.SolicitaAte && lib.SolicitaAte(n.NuNota(), evento, QString(), {}, valor, permitido);
  const num::Decimal perm = permitido.Arredonda(4);
  // The comparison with the value read back from the request decides; liberada only chooses which
  // message is shown.
  if (minimo ? perm > valor : perm < valor)
    throw Exception(minimo ? (liberada ? QStringLiteral("Valor da nota inferior ao permitido na liberação.")
                                       : QStringLiteral("Valor da nota inferior ao limite mínimo do tipo de negociação."))
                           : (liberada ? QStringLiteral("Valor da nota superior ao permitido na liberação.")
                                       : QStringLiteral("Valor da nota superior ao limite máximo do tipo de negociação.")));
}

// The minimum comes from the partner's region or, when that gives none, from LIMCIF. The region
// goes first and is not combined with the parameter: with 500 in the region and 800 in LIMCIF, a
// note of 600 passes.
void ValidaMinimoCIF(TDmTSI& dm, const TNotaVista& n, const num::Decimal& limCif, const TLiberacoes& lib) {
  const qint64 nuNota = n.NuNota();
  if (nuNota <= 0) return;
  const num::Decimal vlrNota = n.CabQuantia("VLRNOTA");
  const QList<QPair<QString, db::BoundValue>> parceiro{{QStringLiteral("CODPARC"), db::BoundValue{n.CabInt("CODPARC")}}};
  num::Decimal minimo;
  QString motivo;
  if (n.TopInt("ATUALFIN") != 0) {
    minimo = conv::Quantia(dm.dba.SelectValue(
        QStringLiteral("SELECT COALESCE(REG.FRETEMIN, 0) FROM TGFPAR PAR INNER JOIN TSIREG REG ON "
                       "REG.CODREG = PAR.CODREG WHERE PAR.CODPARC = :CODPARC AND PAR.CODREG <> 0"),
        parceiro));
    if (!minimo.Zero()) motivo = QStringLiteral("(Cadastro de Região).");
  }
  // The cities are read only when LIMCIF could refuse the note. It then applies only if company
  // and partner are in different cities.
  if (minimo.Zero() && !limCif.Zero() && limCif > vlrNota) {
    const QVariant cidadeEmpresa = dm.dba.SelectValue(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                                      {{QStringLiteral("CODEMP"), db::BoundValue{n.CabInt("CODEMP")}}});
    const QVariant cidadeParceiro =
        dm.dba.SelectValue(QStringLiteral("SELECT CODCID FROM TGFPAR WHERE CODPARC = :CODPARC"), parceiro);
    if (cidadeEmpresa.toLongLong() != cidadeParceiro.toLongLong()) {
      minimo = limCif;
      motivo = QStringLiteral("(Parâmetro LIMCIF).");
    }
  }
  // A note with no minimum, or one that reaches it, drops its request of event 12.
  if (minimo.Zero() || !(vlrNota < minimo)) {
    if (lib.Remove) lib.Remove(12);
    return;
  }
  num::Decimal permitido = -minimo;
  if (!lib.SolicitaAte || !lib.SolicitaAte(nuNota, 12, QStringLiteral("CIF"), {}, vlrNota, permitido))
    throw Exception(QStringLiteral("Valor mínimo de Nota p/frete CIF não atingido ") + motivo);
}

// The release belongs to the contract (TABELA "TCSCON", keyed by its number) and not to the note,
// so one grant serves every note of that contract. The row with the highest SEQCASCATA decides:
// refused throws, a granted value above zero passes, and anything else files a request and answers
// true for the caller to stop on.
bool PrazoContratoPendente(TDmTSI& dm, const TNotaVista& n, bool exigLibCtCpa, const TLiberacoes& lib) {
  const qint64 contrato = n.CabInt("NUMCONTRATO");
  if (contrato <= 0 || !exigLibCtCpa) return false;
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT REPROVADO, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND "
                                     "TABELA = 'TCSCON' AND EVENTO = 20 ORDER BY SEQCASCATA DESC")};
  q.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(contrato);
  q.Open();
  if (!q.Eof()) {
    if (q.FieldByName(QStringLiteral("REPROVADO")).AsString().trimmed() == QLatin1String("S"))
      throw Exception(QStringLiteral("Solicitação de Liberação reprovada."));
    if (q.FieldByName(QStringLiteral("VLRLIBERADO")).AsDecimal() > num::Decimal()) return false;
  }
  if (lib.Arquiva) lib.Arquiva(contrato, 20, QStringLiteral("TCSCON"), num::Decimal::Inteiro(1), {});
  return true;
}

void ValidaDescontoBonificacao(TDmTSI& dm, const TNotaVista& n, bool descBonif, const TLiberacoes& lib) {
  // The request is removed before the conditions are tested, so a note the rule no longer covers
  // also loses it.
  if (lib.Remove) lib.Remove(23);
  const qint64 nuNota = n.NuNota();
  const QString tipMov = n.Cab("TIPMOV");
  if (nuNota <= 0 || !descBonif || (tipMov != QLatin1String("P") && tipMov != QLatin1String("V"))) return;
  // Compared as amounts: a sum read as a double (0.1 + 0.2 reads
  // 0.30000000000000004) is not above a release of 0.30.
  const num::Decimal valor =
      n.Top("BONIFICACAO") == QLatin1String("S")
          ? n.CabQuantia("VLRNOTA")
          : conv::Quantia(dm.dba.SelectValue(
                QStringLiteral("SELECT COALESCE(SUM(VLRDESCBONIF), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                conv::Nota(nuNota)));
  if (valor.Zero()) return;
  num::Decimal limite;
  // The allowed amount starts at zero and is read again after the call, which may raise it.
  // Without the callback it stays at zero, so any positive amount is refused.
  if (lib.SolicitaAte) lib.SolicitaAte(nuNota, 23, QString(), {}, valor, limite);
  if (valor > limite) throw Exception(QStringLiteral("Desconto de Bonificação acima do permitido na liberação."));
}

// Covers stored notes of a bonus TOP other than returns, when valLimProj is on; all others
// withdraw the request of event 28. A note with its value apportioned (TGFRAT) is refused
// outright, since the limit is read for the header's project alone.
void ValidaBonificacaoProjeto(TDmTSI& dm, const TNotaVista& n, bool valLimProj, const TLiberacoes& lib) {
  const qint64 nuNota = n.NuNota();
  auto retira = [&lib] {
    if (lib.Remove) lib.Remove(28);
  };
  if (nuNota <= 0 || !valLimProj || n.Top("BONIFICACAO") != QLatin1String("S") || n.Cab("TIPMOV") == QLatin1String("D")) {
    retira();
    return;
  }
  if (dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE NUFIN = :NUNOTA AND ORIGEM = 'E'"),
                       conv::Nota(nuNota))
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Limite de Bonificação por Projeto não pode ser usado com Rateio!"));
  qint64 limite = 0, usado = 0;
  TdmAtrasoComercial(dm).SaldoBonificacaoProjeto(static_cast<int>(n.CabInt("CODPROJ")), limite, usado);
  // Both amounts come back as whole money units, so the comparison is exact, and using the limit
  // to the last unit is allowed.
  if (limite >= usado) {
    retira();
    return;
  }
  const num::Decimal total = num::DecimalDeMoeda(usado);
  num::Decimal permitido = num::DecimalDeMoeda(limite);
  const bool liberada =
      lib.SolicitaAte && lib.SolicitaAte(nuNota, 28, QStringLiteral("Lim.Bonif.Proj."), {}, total, permitido);
  // permitido is compared again because the request may have raised it: with a limit of 1000 and
  // 1200 used, a release of 1200 passes and one of 1100 still refuses.
  if (num::ParaMoeda(permitido) >= usado) return;
  throw Exception(liberada
                      ? QStringLiteral("Limite de Bonificação por Projeto acima do permitido na liberação.")
                      : QStringLiteral("Aguardando Liberação: Limite de Bonificação por Projeto maior que o permitido."));
}

void ValidaLimiteCreditoGrupoTitulo(TDmTSI& dm, const TNotaVista& n, qint64 valLimCred, const TLiberacoes& lib) {
  const qint64 nuNota = n.NuNota();
  const QString tipMov = n.Cab("TIPMOV");
  auto retira = [&lib] {
    if (lib.Remove) lib.Remove(42);
  };
  // A setting of 0 turns the rule off, and 3 restricts it to TOPs that move the financial. Notes
  // outside the rule withdraw any request of event 42.
  if (nuNota <= 0 || valLimCred == 0 || (valLimCred == 3 && n.TopInt("ATUALFIN") == 0) ||
      (tipMov != QLatin1String("L") && tipMov != QLatin1String("P") && tipMov != QLatin1String("V"))) {
    retira();
    return;
  }
  qint64 limite = 0, valor = 0;
  QString mensagem;
  // The balances are taken at the negotiation date, or at the server's date when the note has
  // none. An empty message is the module's way of saying that the limit holds, and the same text
  // later serves as the request's text and the refusal.
  DmLimCredito().ValidarGrupoLimCred(nuNota, static_cast<int>(n.CabInt("CODPARC")),
                                     n.CabVazio("DTNEG") ? dm.DataServidor() : n.CabDataHora("DTNEG"), limite, valor,
                                     mensagem);
  if (mensagem.isEmpty()) {
    retira();
    return;
  }
  const num::Decimal atual = num::DecimalDeMoeda(valor);
  num::Decimal permitido = num::DecimalDeMoeda(limite);
  const bool liberada = lib.SolicitaAte && lib.SolicitaAte(nuNota, 42, mensagem, {}, atual, permitido);
  if (permitido >= atual) return;
  throw Exception(liberada ? QStringLiteral("Venda acima do permitido na liberação do \rLimite de Crédito por Grupo "
                                            "de Tipo de Título.")
                           : mensagem);
}

// True means a request was filed and the caller must stop; false lets the confirmation go on.
// Where releases are not kept in TSILIB there is nothing to ask for, so the module's message is
// thrown directly.
bool TitulosVencidosPendente(TDmTSI& dm, const TNotaVista& n, const TLiberacoes& lib) {
  if (!n.Aberta()) return false;
  const QString tipMov = n.Cab("TIPMOV");
  if (tipMov != QLatin1String("L") && tipMov != QLatin1String("P") && tipMov != QLatin1String("V")) return false;
  if (n.TopInt("ATUALFIN") == 0) return false;
  double lidaMaxima = 0, lidaVencidos = 0;
  QString mensagem;
  DmQuantTitVenc().VerificaTitulosVencidos(n.CabInt("CODPARC"), lidaMaxima, lidaVencidos, mensagem);
  num::Decimal qtdMaxima = num::Dec(lidaMaxima);
  const num::Decimal qtdVencidos = num::Dec(lidaVencidos);
  if (!mensagem.isEmpty()) {
    if (!dm.ChavesDV.LiberacaoEmTSILIB) throw Exception(mensagem);
    const QVariant liberado = dm.dba.SelectValue(
        QStringLiteral("SELECT VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFCAB' AND EVENTO = 22"
                       " ORDER BY SEQCASCATA DESC"),
        {{QStringLiteral("NUCHAVE"), db::BoundValue{n.NuNota()}}});
    // A release can only raise the maximum, never lower it. With a maximum of 3 and 5 overdue, a
    // release of 5 passes, while a release of 4 files a new request with 5 as the value and 4 as
    // the limit.
    if (liberado.isValid() && !liberado.isNull() && conv::Quantia(liberado) > qtdMaxima)
      qtdMaxima = conv::Quantia(liberado);
    if (qtdMaxima < qtdVencidos) {
      // The confirmation stops with "Aguardando Liberação de Limites.".
      if (lib.Arquiva) lib.Arquiva(n.NuNota(), 22, QStringLiteral("TGFCAB"), qtdVencidos, qtdMaxima);
      return true;
    }
  }
  // Reached when the module gave no message and also when a release covers the overdue titles.
  if (lib.Remove) lib.Remove(22);
  return false;
}

// Judges only what is already stored and files no request itself: no row passes, a refused one
// throws, and otherwise the requested value may not exceed the granted one. Only the row with the
// lowest SEQUENCIA is read.
void ValidaLiberacaoEstoqueLida(TDmTSI& dm, qint64 nuNota) {
  if (nuNota <= 0) return;
  db::Query lib(nullptr, &dm.dba);
  lib.SQL = QStringList{QStringLiteral("SELECT REPROVADO, VLRATUAL, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE "
                                       "AND TABELA = 'TGFCAB' AND EVENTO = 10 ORDER BY SEQUENCIA")};
  lib.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuNota);
  lib.Open();
  if (lib.Eof()) return;
  if (lib.FieldByName(QStringLiteral("REPROVADO")).AsString().trimmed() == QLatin1String("S"))
    throw Exception(QStringLiteral("Solicitação de Liberação reprovada."));
  if (lib.FieldByName(QStringLiteral("VLRATUAL")).AsDecimal() > lib.FieldByName(QStringLiteral("VLRLIBERADO")).AsDecimal())
    throw Exception(QStringLiteral("Aguardando liberação de estoque."));
}

// A carrier on the note settles it without a query. Otherwise the load order's carrier is
// accepted, but only when the TOP's ATUALTRANSPNFOC is not "N".
void ValidaTransportadoraExigida(TDmTSI& dm, const TNotaVista& n) {
  if (n.Top("EXIGETRANSP") != QLatin1String("S") || n.CabInt("CODPARCTRANSP") != 0) return;
  // Accepted when the note's load order gives the carrier.
  if (n.CabInt("ORDEMCARGA") != 0 && n.Top("ATUALTRANSPNFOC") != QLatin1String("N") &&
      TdmNumeracaoMotor::TransportadoraOrdemCarga(dm, n.CabInt("CODEMP"), n.CabInt("ORDEMCARGA")) != 0)
    return;
  throw Exception(QStringLiteral("A TOP exige que a transportadora seja informada."));
}

void ValidaCupomAdiaEstoque(const TNotaVista& n) {
  if (n.Top("CUPOMFISCAL") == QLatin1String("S") && n.Top("ADIARATUALEST") == QLatin1String("S"))
    throw Exception(QStringLiteral(
        "TOP de Cupom Fiscal não pode estar configurada para atualizar estoq. a partir da confirmação."));
}

void ValidaTransportadoraFOB(const TNotaVista& n, bool transporteVisivel) {
  // A blank CIF_FOB is treated as FOB here too, as in ValidaPedidoFrete. A note with no freight
  // value needs no carrier.
  const QString cifFob = n.Cab("CIF_FOB");
  if ((cifFob.isEmpty() || cifFob == QLatin1String("F")) && n.CabInt("CODPARCTRANSP") == 0 && n.CabDbl("VLRFRETE") != 0 &&
      transporteVisivel)
    throw Exception(QStringLiteral("Frete FOB exige que a transportadora seja informada."));
}

void ValidaItemComOrigem(TdmNumeracaoMotor& m, const TNotaVista& n) {
  // The items are searched for an origin only when the TOP demands one, and a single item with an
  // origin is enough.
  if (n.Top("EXIGECOTACAO") == QLatin1String("S") && !m.TemItensComOrigem(n.NuNota()))
    throw Exception(QStringLiteral("A TOP exige que tenha pelo menos 1 item Pedido/Nota de origem."));
}

void ValidaTaxaBoleta(bool temTaxa, const QString& tipJuro, const QString& tipTaxa) {
  // Each fee is accepted by itself; only the boleto fee together with TIPJURO "O" and TIPTAXA "U"
  // is refused.
  if (temTaxa && tipJuro.trimmed() == QLatin1String("O") && tipTaxa.trimmed() == QLatin1String("U"))
    throw Exception(QStringLiteral("Sistema não preparado para Taxa para Boleta (Conta bancária) e Taxa "
                                   "Destacada (Tipo de Negociação)."));
}

}  // namespace regrasConfirmacao
