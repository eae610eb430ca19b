// The header's repricing support and field rules: the lock of the header
// discount while the note has progressive-discount rows, the items' values
// in the note's currency, the withheld income tax rate, the margins and the
// total available for discount, the display and entry rules of the coded
// and amount fields, and the fingerprint authorisation button.
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/hierarquia.h"
#include "base/listas.h"
#include "base/rotinas.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmTPVTaxas.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/Erros.h"
#include "platform/devices/LeitorDigital.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoRecalculo {

// Amounts typed with two places (the typed text rounded; empty is 0).
constexpr const char* kCamposDuasCasas[] = {
    "VLRSEG",  "VLRDESTAQUE", "VLRVENDOR", "VLROUTROS", "VLREMB",     "IPIEMB",     "VLRFRETE",
    "BASEICMSFRETE", "ICMSFRETE", "BASEICMS", "VLRICMS", "BASEIPI",   "VLRIPI",     "BASEISS",
    "VLRISS",  "VLRICMSSEG",  "VLRICMSEMB", "VLRIRF",   "BASEINSS",   "VLRINSS",    "VLRFRETECPL"};

// The header fields that mark the changed-fields list when changed in an
// edit (those with a change rule of their own mark it there).
constexpr const char* kCamposAlterados[] = {
    "NUNOTA",      "NUMNOTA",       "PENDENTE",     "APROVADO",    "SERIENOTA",   "DTFATUR",      "DTENTSAI",
    "DTVAL",       "DTPREVENT",     "VENCIPI",      "VENCFRETE",   "QTDVOL",      "PERCDESC",     "BASEICMS",
    "VLRICMS",     "BASEIPI",       "VLRIPI",       "BASESUBSTIT", "VLRSUBST",    "BASEISS",      "BASEINSS",
    "VLRICMSSEG",  "VLRICMSEMB",    "BASEICMSFRETE", "ICMSFRETE",  "OBSERVACAO",  "CODNAT",       "CODFUNC",
    "CODPROJ",     "CODSITE",       "CODCENCUS",    "CODMOEDA",    "VLRMOEDA",    "CODPARCTRANSP", "CODPARCDEST",
    "CODPARCREMETENTE", "CODPARCCONSIGNATARIO", "CODPARCREDESPACHO", "CODEMPNEGOC", "CODEMPFUNC",
    "DHTIPVENDA",  "VLRDESTAQUE",   "VLRVENDOR",    "VLROUTROS",   "VLRSEG",      "VLREMB",       "IPIEMB",
    "TIPIPIEMB",   "VLRFRETE",      "TIPFRETE",     "CIF_FOB",     "VLRJURO",     "VLRDESCTOT",   "VLRDESCSERV",
    "ISSRETIDO",   "IRFRETIDO",     "VLRISS",       "VLRINSS",     "TOTALREC",    "TROCO",        "MARGEM1",
    "MARGEM2",     "FRETEPERCDESC", "FRETEVLRDESC", "PLACA",       "CODVEICULO",  "ORDEMCARGA",   "NUMCONTRATO"};

// A code-to-text pair of a coded field.
struct Par {
  const char* codigo;
  const char* texto;
};

QString TextoDoCodigo(const db::Field& f, std::initializer_list<Par> pares, const QString& outro) {
  if (f.IsNull()) return outro;
  const QString codigo = f.AsString().trimmed();
  for (const Par& p : pares)
    if (codigo == QLatin1String(p.codigo)) return QString::fromUtf8(p.texto);
  return outro;
}

std::optional<QString> CodigoDoTexto(const QString& texto, std::initializer_list<Par> pares) {
  for (const Par& p : pares)
    if (texto == QString::fromUtf8(p.texto)) return QString::fromLatin1(p.codigo);
  return std::nullopt;
}

constexpr Par kTpEmisNFe[] = {{"1", "Sec. da Faz."}, {"2", "Danfe de Segurança"}, {"3", "S.C.Amb.Nac."}, {"4", "DPEC"}};
constexpr Par kTipOpTagJ[] = {
    {"1", "Venda concessionária"}, {"2", "Faturamento direto"}, {"3", "Venda direta"}, {"0", "Outros"}};
constexpr Par kTpEmisNFSe[] = {{"1", "Sec.Munic. da Faz."}, {"2", "RPS - Rec.Prov.Serviço"}};

// A number of the note read as currency.
num::Decimal Dinheiro(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return {};
  return num::Dec(os::StrToFloat(t));
}

}  // namespace frmResumoRecalculo
}  // namespace

// ---- binding ------------------------------------------------------------------------------

void TfrmResumo::LigaRegrasRecalculo() {
  // The total available for discount, shown with a maximum-discount base.
  TDmTSI* dm = Dm();
  if (dm && Param().DescBasePeNota != 0 && !queTGFCAB->Active() && !queTGFCAB->FindField(QStringLiteral("TOTDISPDESC")) &&
      !dm->dba.Catalog().ColumnExists(QStringLiteral("TGFCAB"), QStringLiteral("TOTDISPDESC"))) {
    queTGFCAB->AddCalcField(QStringLiteral("TOTDISPDESC"), db::FieldType::Float);
    const db::DataSetEvent calculos = queTGFCAB->OnCalcFields;
    queTGFCAB->OnCalcFields = [this, calculos](db::DataSet& d) {
      if (calculos) calculos(d);
      if (db::Field* f = d.FindField(QStringLiteral("TOTDISPDESC")); f && !d.IsEmpty())
        f->SetAsFloat(TotalDisponivelDesconto());
    };
  }
  const db::DataSetEvent definidos = queTGFCAB->OnFieldsDefined;
  queTGFCAB->OnFieldsDefined = [this, definidos](db::DataSet& d) {
    if (definidos) definidos(d);
    LigaCamposRecalculo();
  };
  if (queTGFCAB->Active()) LigaCamposRecalculo();
  // After open: the public-service fields' editability for the note.
  const db::DataSetEvent depoisAbrir = queTGFCAB->AfterOpen;
  queTGFCAB->AfterOpen = [this, depoisAbrir](db::DataSet& d) {
    if (depoisAbrir) depoisAbrir(d);
    AtualizaCamposGas();
    // A requisition with its employee: the employee list of its company.
    if (QStringLiteral("JLQ").contains(Letra()) && !d.IsEmpty() && resumo::Int(d, "CODFUNC") != 0)
      AbreFuncionarios();
  };
  // The TOP read again: each item tab's warehouse-system state follows it.
  const db::DataSetEvent depoisAbrirTOP = queTOP->AfterOpen;
  queTOP->AfterOpen = [this, depoisAbrirTOP](db::DataSet& d) {
    if (depoisAbrirTOP) depoisAbrirTOP(d);
    for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
      if (i) i->AtualizaWMS();
  };
  // After edit: an order that must be checked, or a transfer whose TOP asks
  // for its conference, loses its approval.
  const db::DataSetEvent depoisEditar = queTGFCAB->AfterEdit;
  queTGFCAB->AfterEdit = [this, depoisEditar](db::DataSet& d) {
    if (depoisEditar) depoisEditar(d);
    queTGFCABAfterEdit();
  };
  const db::DataSetEvent depoisRolar = queTGFCAB->AfterScroll;
  queTGFCAB->AfterScroll = [this, depoisRolar](db::DataSet& d) {
    if (depoisRolar) depoisRolar(d);
    TravaDescontoCabecalho();
  };
}

void TfrmResumo::queTGFCABAfterEdit() {
  db::DataSet& cab = *queTGFCAB;
  db::Field* aprovado = cab.FindField(QStringLiteral("APROVADO"));
  if (!aprovado) return;
  const QChar l = Letra();
  const bool ladoCompra = l == QLatin1Char('C') || l == QLatin1Char('E') || l == QLatin1Char('O');
  const bool ladoVenda = l == QLatin1Char('D') || l == QLatin1Char('P') || l == QLatin1Char('V');
  const bool exigeConferencia = (ladoCompra && LeParamLogico(QStringLiteral("EXIGECONFCPA"))) ||
                                (ladoVenda && LeParamLogico(QStringLiteral("EXIGECONFENT")));
  if ((exigeConferencia && (l == QLatin1Char('O') || l == QLatin1Char('P'))) ||
      (l == QLatin1Char('T') && LeParamLogico(QStringLiteral("EXIGECONFTRANSF")) &&
       CampoTOP(QStringLiteral("EXIGECONF")) == QLatin1String("S")))
    SetaValorCampo(*aprovado, QStringLiteral("N"));
}

void TfrmResumo::LigaCamposRecalculo() {
  using namespace frmResumoRecalculo;
  db::DataSet& cab = *queTGFCAB;
  auto campo = [&cab](const char* nome) { return cab.FindField(QLatin1String(nome)); };
  // Texts of the coded fields (a field that already shows a text keeps it).
  auto texto = [&](const char* nome, std::function<QString(const db::Field&)> fn) {
    if (db::Field* f = campo(nome); f && !f->OnGetText)
      f->OnGetText = [fn](const db::Field& c, QString& t, bool) { t = fn(c); };
  };
  auto entrada = [&](const char* nome, std::function<void(db::Field&, const QString&)> fn) {
    if (db::Field* f = campo(nome); f && !f->OnSetText) f->OnSetText = std::move(fn);
  };
  // Cost centre, nature and project through their hierarchy masks (the
  // plain code while a mask is empty).
  if (TDmTSI* dmHier = Dm()) {
    const std::pair<const char*, const TDmTSI::TMascaraHierarquia*> hierarquicos[] = {
        {"CODCENCUS", &dmHier->HierCenCus}, {"CODNAT", &dmHier->HierNatureza}, {"CODPROJ", &dmHier->HierProjeto}};
    for (const auto& [nome, mascara] : hierarquicos)
      texto(nome, [mascara = mascara](const db::Field& f) {
        if (f.IsNull()) return QString();
        if (mascara->Mascara.trimmed().isEmpty()) return f.AsString();
        return FormataCodigoHierarquico(f.AsInteger(), mascara->Largura, mascara->Mascara);
      });
  }
  texto("TIPIPIEMB", [](const db::Field& f) {
    return f.AsString().trimmed() == QLatin1String("N") ? QStringLiteral("Extra nota") : QStringLiteral("Incluso");
  });
  entrada("TIPIPIEMB", [](db::Field& f, const QString& t) {
    f.SetAsString(t == QLatin1String("Extra nota") ? QStringLiteral("N") : QStringLiteral("I"));
  });
  texto("TPEMISNFE", [](const db::Field& f) { return TextoDoCodigo(f, {kTpEmisNFe[0], kTpEmisNFe[1], kTpEmisNFe[2], kTpEmisNFe[3]}, QString()); });
  entrada("TPEMISNFE", [](db::Field& f, const QString& t) {
    if (auto c = CodigoDoTexto(t, {kTpEmisNFe[0], kTpEmisNFe[1], kTpEmisNFe[2], kTpEmisNFe[3]}))
      f.SetAsInteger(c->toLongLong());
    else
      f.Clear();
  });
  texto("TIPOPTAGJNFE", [](const db::Field& f) { return TextoDoCodigo(f, {kTipOpTagJ[0], kTipOpTagJ[1], kTipOpTagJ[2], kTipOpTagJ[3]}, QString()); });
  entrada("TIPOPTAGJNFE", [](db::Field& f, const QString& t) {
    // A text outside the list leaves the stored value.
    if (auto c = CodigoDoTexto(t, {kTipOpTagJ[0], kTipOpTagJ[1], kTipOpTagJ[2], kTipOpTagJ[3]}))
      f.SetAsInteger(c->toLongLong());
  });
  texto("TPEMISNFSE", [](const db::Field& f) { return TextoDoCodigo(f, {kTpEmisNFSe[0], kTpEmisNFSe[1]}, QString()); });
  texto("STATUSNFE", [this](const db::Field& f) {
    TDmTSI* dm = Dm();
    return dm ? dm->StatusNFeGetText(f, NuNota()) : f.AsString();
  });
  entrada("STATUSNFE", [](db::Field& f, const QString& t) {
    if (t == QLatin1String("Aprovada"))
      f.SetAsString(QStringLiteral("A"));
    else if (t == QLatin1String("DENEGADA"))
      f.SetAsString(QStringLiteral("D"));
    else
      f.Clear();
  });
  texto("STATUSNFSE", [this](const db::Field& f) {
    TDmTSI* dm = Dm();
    return dm ? dm->StatusNFSeGetText(f, NuNota()) : f.AsString();
  });
  texto("TPAMBNFE", [](const db::Field& f) { return TDmTSI::TpAmbNFeGetText(f); });
  // The service-document declaration's lists.
  texto("NATUREZAOPERDES", [](const db::Field& f) { return TextoTributacaoISS(f); });
  entrada("NATUREZAOPERDES", [](db::Field& f, const QString& t) { GravaTributacaoISS(f, t); });
  texto("SERIENFDES", [](const db::Field& f) { return SerieNFDESGetText(f); });
  entrada("SERIENFDES", [](db::Field& f, const QString& t) { SerieNFDESSetText(f, t); });
  texto("MODELONFDES", [](const db::Field& f) { return ModeloNFDESGetText(f); });
  entrada("MODELONFDES", [](db::Field& f, const QString& t) { ModeloNFDESSetText(f, t); });
  for (const char* sn : {"ISSRETIDO", "IRFRETIDO"}) {
    texto(sn, [](const db::Field& f) { return TextoSimNao(f); });
    entrada(sn, [](db::Field& f, const QString& t) { GravaSimNao(f, t); });
  }
  texto("NUMNOTA", [this](const db::Field& f) { return queTGFCABNUMNOTAGetText(f); });
  // Entry rules.
  for (const char* c : kCamposDuasCasas)
    entrada(c, [this](db::Field& f, const QString& t) { Arredonda2DecSetText(f, t); });
  entrada("VLRMOEDA", [this](db::Field& f, const QString& t) { queTGFCABVLRMOEDASetText(f, t); });
  entrada("TOTALREC", [this](db::Field& f, const QString& t) { queTGFCABTOTALRECSetText(f, t); });
  entrada("CODPARC", [this](db::Field& f, const QString& t) { queTGFCABCODPARCSetText(f, t); });
  // The employee and his company: the text stored, the list reopened.
  for (const char* c : {"CODFUNC", "CODEMPFUNC"})
    entrada(c, [this](db::Field& f, const QString& t) {
      f.SetAsString(t);
      AbreFuncionarios();
    });
  // Change rules, once per field object (a reopened header keeps them).
  auto muda = [&](const char* nome, std::function<void(db::Field&)> fn) {
    db::Field* f = campo(nome);
    if (!f || CamposLigadosRecalculo.contains(f)) return;
    CamposLigadosRecalculo.insert(f);
    auto anterior = f->OnChange;
    f->OnChange = [anterior, fn](db::Field& x) {
      if (anterior) anterior(x);
      fn(x);
    };
  };
  // The withheld income tax rate follows its value and base; the value
  // changes the totals.
  muda("VLRIRF", [this](db::Field& x) {
    CalculaAliquotaIRF();
    if (!Abrindo() && !Recalculando) RecalculaTotais(true, true);
    CampoCabChanged(&x);
  });
  muda("BASEIRF", [this](db::Field&) { CalculaAliquotaIRF(); });
  muda("CODTIPVENDA", [this](db::Field& x) { queTGFCABCODTIPVENDAChange(x); });
  // A new negotiation date drops the term released for the old one.
  muda("DTNEG", [this](db::Field& x) {
    InformaPrazoLiberado(0);
    CampoCabChanged(&x);
  });
  // The recipient's detail follows it; a transfer's interstate mark and
  // CFOP follow the recipient and the negotiating company.
  muda("CODPARCDEST", [this](db::Field& x) {
    if (!x.IsNull() && RegistroDmEst::Registrado()) RegistroDmEst::Instancia().AbreParceiro(x.AsString());
    if (Letra() == QLatin1Char('T')) AtualizaCFOPItens();
    CampoCabChanged(&x);
  });
  muda("CODEMPNEGOC", [this](db::Field& x) {
    if (Letra() == QLatin1Char('T') && !x.IsNull() && x.AsInteger() != 0) AtualizaCFOPItens();
    CampoCabChanged(&x);
  });
  muda("CODEMPFUNC", [this](db::Field& x) {
    AbreFuncionarios();
    CampoCabChanged(&x);
  });
  // A carrier of freight outside the note: its withheld income tax again.
  muda("CODPARCTRANSP", [this](db::Field& x) {
    if (resumo::Texto(*queTGFCAB, "TIPFRETE") == QLatin1String("S"))
      if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) motor->CalculaIRRFFrete(*queTGFCAB);
    CampoCabChanged(&x);
  });
  // The fields whose change the store rules read (the changed-fields list).
  for (const char* c : kCamposAlterados) muda(c, [this](db::Field& x) { CampoCabChanged(&x); });
}

// ---- the header discount lock ------------------------------------------------------------------

void TfrmResumo::TravaDescontoCabecalho() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active()) return;
  bool trava = !Param().DescTot;
  if (!trava && NuNota() > 0) {
    try {
      trava = TemDescontoProgressivo(NuNota(), 0);
    } catch (const Exception& e) {
      // The rows could not be read: the discount stays locked, and the
      // reason is shown; the next scroll asks again.
      trava = true;
      ui::Ui().ShowError(QString::fromUtf8(
                        "Não foi possível ler os descontos progressivos da nota; o desconto do cabeçalho fica "
                        "bloqueado.\r\n") +
                    e.Message());
    }
  }
  for (const char* c : {"VLRDESCTOT", "PercDesc"})
    if (db::Field* f = cab.FindField(QLatin1String(c))) f->ReadOnly = trava;
}

// ---- the negotiation type ---------------------------------------------------------------------

void TfrmResumo::queTGFCABCODTIPVENDAChange(db::Field& campo) {
  db::DataSet& cab = *queTGFCAB;
  // 1.
  if (Letra() == QLatin1Char('T') && !campo.IsNull() && campo.AsInteger() != 0)
    throw Exception(QString::fromUtf8("Tipo de Negociação não pode ser informado para Transferência."));
  // 2.
  CampoCabChanged(&campo);
  TDmTSI* dm = Dm();
  if (campo.IsNull() || !dm || !resumo::Editando(cab) || Abrindo() || TrocandoTipoNegociacao) return;
  const bool antes = TrocandoTipoNegociacao;
  TrocandoTipoNegociacao = true;
  const auto volta = qScopeGuard([this, antes] { TrocandoTipoNegociacao = antes; });
  ValidaFlexCabecalho();
  const qint64 novo = campo.AsInteger();
  // A note without a natureza takes its negotiation type's, as a billed
  // note does; one typed stays.
  if (db::Field* nat = resumo::Campo(cab, "CODNAT"); nat && (nat->IsNull() || nat->AsInteger() == 0))
    if (const qint64 natureza = NaturezaDoTipoNegociacao(dm->dba, novo); natureza != 0) SetaValorCampo(*nat, natureza);
  const qint64 anterior = queTGFTPV->Active() && !queTGFTPV->IsEmpty()
                              ? resumo::Int(*queTGFTPV, "CODTIPVENDA")
                              : ValoresAnteriores.value(QStringLiteral("CODTIPVENDA")).toLongLong();
  try {
    // 3.1 Whether prices carry the rates of a negotiation type.
    const bool marcaTaxas = LeParamInteiro(QStringLiteral("RECPRECOTPV")) == 1 ||
                            (anterior != 0 && TdmTPVTaxas::Instancia().TemTaxa(static_cast<int>(anterior)));
    // 3.2 The version in force at the note's movement (or its creation).
    TDateTime referencia = os::FromQDateTime(DataHoraCriacao);
    if (db::Field* dtMov = resumo::Campo(cab, "DTMOV"); dtMov && !dtMov->IsNull() && dtMov->AsDateTime() != 0)
      referencia = os::DateOf(dtMov->AsDateTime()) + IntToHora(static_cast<int>(resumo::Int(cab, "HRMOV")));
    const QVariant versao = dm->dba.SelectValue(
        QStringLiteral("SELECT MAX(DHALTER) FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER <= :DHALTER"),
        {{QStringLiteral("CODTIPVENDA"), db::BoundValue{novo}},
         {QStringLiteral("DHALTER"), db::BoundValue{os::ToQDateTime(referencia), db::FieldType::DateTime}}});
    if (!versao.isValid() || versao.isNull()) return;
    const TDateTime dhAlter = versao.typeId() == QMetaType::QString
                                  ? os::FromQDateTime(os::ParseIsoDateTime(versao.toString()))
                                  : os::FromQDateTime(versao.toDateTime());
    queTGFTPV->Close();
    queTGFTPV->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(novo);
    queTGFTPV->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhAlter);
    queTGFTPV->Open();
    // 3.3 The header follows the version.
    db::Field* dhTipVenda = resumo::Campo(cab, "DHTIPVENDA");
    if (dhTipVenda && (novo != anterior || dhTipVenda->IsNull() || dhTipVenda->AsDateTime() != dhAlter))
      SetaValorCampo(*dhTipVenda, os::ToQDateTime(dhAlter));
    // 3.4 A stored note whose prices carry rates: its titles go and its
    // items are repriced.
    if (cab.State() != db::DataSetState::Edit) return;
    const QString tipTaxa = resumo::Texto(*queTGFTPV, "TIPTAXA"), tipJuro = resumo::Texto(*queTGFTPV, "TIPJURO");
    const bool porTaxa = tipTaxa == QLatin1String("E") || (tipTaxa == QLatin1String("U") && tipJuro == QLatin1String("I"));
    const bool comTaxas = porTaxa && (marcaTaxas || resumo::Num(*queTGFTPV, "TAXAJURO") != 0 ||
                                      TdmTPVTaxas::Instancia().TemTaxa(static_cast<int>(novo)));
    const int regra = dm->ChavesDV.RegraTabela;
    if (comTaxas || (!porTaxa && (regra == 5 || regra == 7))) {
      if (NotaFinanceiro) NotaFinanceiro->ExcluiTitulos();
      Itens().Reprecifica();
    }
  } catch (...) {
    // 4. The type and version remembered when the edit began come back.
    if (resumo::Editando(cab)) {
      resumo::SemEventos semRegra(&campo, true, false);
      const QVariant tipo = ValoresAnteriores.value(QStringLiteral("CODTIPVENDA"));
      EscreveForcado(&campo, [&tipo](db::Field& f) { f.SetValue(tipo); });
      if (db::Field* dh = resumo::Campo(cab, "DHTIPVENDA"))
        EscreveForcado(dh, [this](db::Field& f) { f.SetValue(ValoresAnteriores.value(QStringLiteral("DHTIPVENDA"))); });
    }
    queTGFTPV->Close();
    throw;
  }
}

// ---- the partner's tax settings for the note -------------------------------------------------

QString TfrmResumo::ClassificacaoICMS() {
  // The TOP's own classification, else the partner's for the note's company,
  // else the partner's.
  QString c = CampoTOP(QStringLiteral("CLASSIFICMS"));
  TDmTSI* dm = Dm();
  if ((c.isEmpty() || c == QLatin1String("A")) && dm) {
    const qint64 parceiro = resumo::Int(*queTGFCAB, "CODPARC");
    c = dm->dba
            .SelectValue(QStringLiteral("SELECT CLASSIFICMS FROM TGFPAEM WHERE CODPARC = :CODPARC AND CODEMP = :CODEMP"),
                         {{QStringLiteral("CODPARC"), db::BoundValue{parceiro}},
                          {QStringLiteral("CODEMP"), db::BoundValue{resumo::Int(*queTGFCAB, "CODEMP")}}})
            .toString()
            .trimmed();
    if (c.isEmpty() || c == QLatin1String("Z"))
      c = dm->dba
              .SelectValue(QStringLiteral("SELECT CLASSIFICMS FROM TGFPAR WHERE CODPARC = :CODPARC"),
                           {{QStringLiteral("CODPARC"), db::BoundValue{parceiro}}})
              .toString()
              .trimmed();
  }
  if (c == QLatin1String("T"))
    throw Exception(QString::fromUtf8("Classificação de ICMS do parceiro inválida para ser usada com esta TOP."));
  return c;
}

QString TfrmResumo::IPIIncideICMS() {
  // The TOP's rule, else the partner's.
  const QString top = CampoTOP(QStringLiteral("IPIINCICMS"));
  if (!top.isEmpty() && top != QLatin1String("A")) return top;
  TDmTSI* dm = Dm();
  if (!dm) return QStringLiteral("N");
  const QString parceiro = dm->dba
                               .SelectValue(QStringLiteral("SELECT IPIINCICMS FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                            {{QStringLiteral("CODPARC"),
                                              db::BoundValue{resumo::Int(*queTGFCAB, "CODPARC")}}})
                               .toString()
                               .trimmed();
  return parceiro.isEmpty() ? QStringLiteral("N") : parceiro;
}

// ---- withheld income tax, margins, total available for discount ---------------------------------

void TfrmResumo::CalculaAliquotaIRF() {
  db::DataSet& cab = *queTGFCAB;
  db::Field* aliq = resumo::Campo(cab, "ALIQIRF");
  if (!aliq || !resumo::Editando(cab)) return;
  const num::Decimal base = num::Dec(resumo::Num(cab, "BASEIRF"));
  if (base.Zero())
    SetaValorCampo(*aliq, QVariant());
  else
    SetaValorCampo(*aliq, (num::Dec(resumo::Num(cab, "VLRIRF")) / base * num::Decimal::Inteiro(100)).Arredonda(2).Valor());
}

double TfrmResumo::ValorLiquidoNota() {
  TDmTSI* dm = Dm();
  if (!dm || NuNota() <= 0) return 0;
  db::Query q(nullptr, &dm->dba);
  q.SQL = {QStringLiteral("SELECT QTDNEG, VLRUNIT, VLRDESC, VLRIPI, VLRSUBST FROM TGFITE WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
  q.Open();
  num::Decimal total;
  auto d = [&q](const char* c) { return num::Dec(q.FieldByName(QLatin1String(c)).AsFloat()); };
  for (; !q.Eof(); q.Next()) total += d("QTDNEG") * d("VLRUNIT") - d("VLRDESC") + d("VLRIPI") + d("VLRSUBST");
  return total.Valor();
}

TfrmResumo::TMargensNota TfrmResumo::CalculaMargens() {
  TMargensNota m;
  const int codEmp = static_cast<int>(resumo::Int(*queTGFCAB, "CODEMP"));
  AbreConsultaMargem(NuNota(), codEmp);
  if (!queRentabilidade || !queRentabilidade->Active()) return m;
  const num::Decimal liquido = num::Dec(ValorLiquidoNota());
  if (liquido.Zero()) return m;
  const auto [codEmp1, codEmp2] = ParEmpresasMargem(codEmp);
  for (queRentabilidade->First(); !queRentabilidade->Eof(); queRentabilidade->Next()) {
    const int emp = static_cast<int>(queRentabilidade->FieldByName(QStringLiteral("CODEMP")).AsInteger());
    const double margem =
        (num::Dec(queRentabilidade->FieldByName(QStringLiteral("MARGEMCONTRIB")).AsFloat()) / liquido *
         num::Decimal::Inteiro(100))
            .Valor();
    if (emp == codEmp1 && !m.Margem1) m.Margem1 = margem;
    else if (emp == codEmp2 && !m.Margem2) m.Margem2 = margem;
  }
  MargensCalculadas = m;
  return m;
}

double TfrmResumo::TotalDisponivelDesconto() {
  if (!queTOTDISPDESC || NuNota() <= 0 || Param().DescBasePeNota == 0) return 0;
  queTOTDISPDESC->Close();
  if (db::Param* p = queTOTDISPDESC->Params().FindParam(QStringLiteral("NUNOTA"))) p->Value = NuNota();
  if (db::Param* p = queTOTDISPDESC->Params().FindParam(QStringLiteral("DESCMAX"))) p->Value = Param().DescBasePeNota;
  queTOTDISPDESC->Open();
  const double v = queTOTDISPDESC->IsEmpty() ? 0 : queTOTDISPDESC->Fields(0).AsFloat();
  queTOTDISPDESC->Close();
  return num::Dec(v).Arredonda(2).Valor();
}

// ---- entry and display rules -------------------------------------------------------------------

void TfrmResumo::Arredonda2DecSetText(db::Field& campo, const QString& texto) {
  const num::Decimal v = frmResumoRecalculo::Dinheiro(texto).Arredonda(2);
  if (!campo.IsNull() && num::Dec(campo.AsFloat()).Arredonda(2) == v) return;
  campo.SetAsFloat(v.Valor());
}

void TfrmResumo::queTGFCABVLRMOEDASetText(db::Field& campo, const QString& texto) {
  campo.SetAsFloat(frmResumoRecalculo::Dinheiro(texto).Arredonda(5).Valor());
}

void TfrmResumo::queTGFCABTOTALRECSetText(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *queTGFCAB;
  const num::Decimal recebido = frmResumoRecalculo::Dinheiro(texto);
  campo.SetAsFloat(recebido.Valor());
  num::Decimal troco;
  if (!recebido.Zero()) {
    troco = recebido - num::Dec(resumo::Num(cab, "VLRNOTA"));
    if (Param().VordaLine) troco -= num::Dec(resumo::Num(cab, "VLROUTROS"));
  }
  if (db::Field* f = cab.FindField(QStringLiteral("TROCO"))) SetaValorCampo(*f, troco.Arredonda(2).Valor());
}

void TfrmResumo::queTGFCABCODPARCSetText(db::Field& campo, const QString& texto) {
  bool ok = false;
  const qint64 codigo = texto.trimmed().toLongLong(&ok);
  if (!ok) throw Exception(QString::fromUtf8("Código do Parceiro inválido."));
  // A TOP that moves the stock held for or by others keeps the partner the
  // note had when its edit began.
  if (queTGFCAB->State() == db::DataSetState::Edit && CampoTOP(QStringLiteral("ATUALESTTERC")) != QLatin1String("N") &&
      !CampoTOP(QStringLiteral("ATUALESTTERC")).isEmpty() && ValoresAnteriores.contains(QStringLiteral("CODPARC")) &&
      ValoresAnteriores.value(QStringLiteral("CODPARC")).toLongLong() != codigo)
    throw Exception(QString::fromUtf8("Parceiro não pode ser alterado em TOP que atualizam estoque de Terceiros."));
  campo.SetAsInteger(codigo);
}

QString TfrmResumo::queTGFCABNUMNOTAGetText(const db::Field& campo) {
  if (campo.IsNull()) return QString();
  // The TOP as loaded (a text shown never reopens the TOP's version: the
  // TOP change compares the old settings with the new).
  if (queTOP->Active() && !queTOP->IsEmpty() && resumo::Texto(*queTOP, "BASENUMERACAO") == QLatin1String("A"))
    return QStringLiteral("%1").arg(campo.AsInteger(), 10, 10, QLatin1Char('0'));
  return QString::number(campo.AsInteger());
}

// ---- fingerprint authorisation ----------------------------------------------------------------

void TfrmResumo::ConfiguraAutorizacaoDigital() {
  const bool mostra = CampoTOP(QStringLiteral("AUTDIGITAL")) == QLatin1String("S") &&
                      LeParamLogico(QStringLiteral("AUTDIGITAL")) && dispositivos::TemLeitorDigital();
  if (!mostra) {
    if (btnAutDigital) btnAutDigital->setVisible(false);
    return;
  }
  auto* topo = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout());
  if (!btnAutDigital) {
    btnAutDigital = new QPushButton(QStringLiteral("Aut. Digital"), this);
    btnAutDigital->setObjectName(QStringLiteral("btnAutDigital"));
    connect(btnAutDigital, &QPushButton::clicked, this, [this] { Protegido([this] { btnAutDigitalClick(); }); });
  }
  // Right after the first visible of these buttons.
  if (topo) {
    topo->removeWidget(btnAutDigital);
    int posicao = 1;
    for (QPushButton* b : {btnRelatorio, btnAprovacao, btnRecalculaCustos, btnRateio, btnExpedicao})
      if (b && !b->isHidden()) {
        posicao = topo->indexOf(b) + 1;
        break;
      }
    topo->insertWidget(posicao, btnAutDigital);
  }
  btnAutDigital->setVisible(true);
  IniciaLeitorDigital();
}

void TfrmResumo::IniciaLeitorDigital() {
  try {
    LeitorDigital = dispositivos::CriaLeitorDigital();
  } catch (const std::exception&) {
    LeitorDigital.reset();
    ui::ShowMessage(QString::fromUtf8(
        "O Leitor de Digitais não foi instalado corretamente.\r\nOu modelo incompatível com as bibliotecas "
        "suportadas pelo sistema.\r\nErro - Incompatibilidade com biblioteca"));
  }
}
