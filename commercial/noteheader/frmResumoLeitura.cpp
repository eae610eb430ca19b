// What a person reads in the header: the captions of the header's fields,
// the names shown beside their codes, the movement hour as a time and the
// alignment of the header's numbers.
#include <QAction>
#include <QLabel>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/rotinas.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/Regional.h"

namespace {
namespace frmResumoLeitura {

struct TRotulo {
  const char* campo;
  const char* texto;
};

// The captions of the header's columns. The letter's own labels (the
// settings' and the families') are applied over these.
const TRotulo kRotulos[] = {
    {"NUNOTA", "Nro. Único"},
    {"CODEMP", "Empresa"},
    {"NUMNOTA", "Nro. Nota"},
    {"SERIENOTA", "Série"},
    {"CODTIPOPER", "Tipo de Operação (*)"},
    {"CODTIPVENDA", "Tipo de Negociação"},
    {"CODPARC", "Parceiro (*)"},
    {"CODPARCDEST", "Parceiro Destino"},
    {"CODCONTATO", "Contato"},
    {"DTNEG", "Dt. Negociação"},
    {"DTMOV", "Dt. Movimento"},
    {"HRMOV", "Hora do Movimento"},
    {"DTENTSAI", "Dt. Entrada/Saída"},
    {"HRENTSAI", "Hora Entrada/Saída"},
    {"DTVAL", "Dt. Validade"},
    {"DTFATUR", "Dt. Faturamento"},
    {"DTPREVENT", "Dt. Previsão Entrega"},
    {"CODVEND", "Vendedor"},
    {"COMISSAO", "% Comissão"},
    {"CODEMPNEGOC", "Empresa Negociação"},
    {"CODCENCUS", "Centro de Resultado"},
    {"CODNAT", "Natureza"},
    {"CODPROJ", "Projeto"},
    {"CODEMPFUNC", "Empresa do Funcionário"},
    {"CODFUNC", "Funcionário"},
    {"CODAGENDA", "Agenda"},
    {"KMVEICULO", "Km do Veículo"},
    {"CODUSUCOMPRADOR", "Usuário Comprador"},
    {"NUNOTAPEDFRET", "Nro Único Ped.Frete"},
    {"NROGAR", "Nro. Garantia"},
    {"CODPRODPERMUTA", "Produto de Permuta"},
    {"CIF_FOB", "CIF/FOB"},
    {"CODPARCREDESPACHO", "Redespacho"},
    {"AD_RETORNO", "Retorno"},
    {"calVlrComp", "Valor p/ Compensação"},
    {"NUMCONTRATO", "Nro. Contrato"},
    {"CODMOEDA", "Moeda"},
    {"VLRMOEDA", "Valor da Moeda"},
    {"OBSERVACAO", "Observação"},
    {"STATUSNOTA", "Situação"},
    {"TIPMOV", "Tipo de Movimento"},
    {"PENDENTE", "Pendente"},
    {"VLRNOTA", "Valor da Nota"},
    {"VLRDESCTOT", "Valor do Desconto"},
    {"PercDesc", "% Desconto"},
    {"VLRSEG", "Valor do Seguro"},
    {"VLRDESTAQUE", "Valor Destaque"},
    {"VLRVENDOR", "Valor Vendor"},
    {"VLRJURO", "Valor dos Juros"},
    {"VLROUTROS", "Outras Despesas"},
    {"VLRDESCSERV", "Desconto dos Serviços"},
    {"VLREMB", "Valor da Embalagem"},
    {"IPIEMB", "IPI da Embalagem"},
    {"TIPIPIEMB", "Tipo IPI Embalagem"},
    {"VENCIPI", "Vencimento do IPI"},
    {"TOTALREC", "Total Recebido"},
    {"TROCO", "Troco"},
    {"MARGEM1", "Margem 1"},
    {"MARGEM2", "Margem 2"},
    {"TOTDISPDESC", "Disponível p/ Desconto"},
    {"BASEICMS", "Base do ICMS"},
    {"VLRICMS", "Valor do ICMS"},
    {"BASEIPI", "Base do IPI"},
    {"VLRIPI", "Valor do IPI"},
    {"BASESUBSTIT", "Base da Substituição"},
    {"VLRSUBST", "Valor da Substituição"},
    {"BASEISS", "Base do ISS"},
    {"VLRISS", "Valor do ISS"},
    {"BASEINSS", "Base do INSS"},
    {"VLRINSS", "Valor do INSS"},
    {"IRFRETIDO", "IRF Retido"},
    {"VLRIRF", "Valor do IRF"},
    {"CODPARCTRANSP", "Transportadora"},
    {"TIPFRETE", "Tipo de Frete"},
    {"VLRFRETE", "Valor do Frete"},
    {"VENCFRETE", "Vencimento do Frete"},
    {"PLACA", "Placa do Veículo"},
    {"CODVEICULO", "Veículo"},
    {"CODMOTORISTA", "Motorista"},
    {"QTDVOL", "Qtd. de Volumes"},
    {"PESO", "Peso Líquido"},
    {"PESOBRUTO", "Peso Bruto"},
    {"ORDEMCARGA", "Ordem de Carga"},
    {"SEQCARGA", "Seq. na Carga"},
    {"VLRFRETECPL", "Frete Complementar"},
    {"FRETEVLRBRUTO", "Frete: Valor Bruto"},
    {"FRETEVLRJUR", "Frete: Juros"},
    {"FRETEPERCDESC", "Frete: % Desconto"},
    {"FRETEVLRDESC", "Frete: Desconto"},
    {"FRETEVLRIMP", "Frete: Impostos"},
    {"FRETEVLRPAGO", "Frete: Valor Pago"},
    {"FRETEVLRNEGOC", "Frete: Negociado"},
    {"CODPARCREMETENTE", "Remetente"},
    {"CODPARCCONSIGNATARIO", "Consignatário"},
    {"VLRMERCADORIA", "Valor da Mercadoria"},
    {"OCCN48", "Ordem de Carga CN48"},
    {"SERIENFDES", "Série DES-BH"},
    {"MODELONFDES", "Modelo DES-BH"},
    {"NATUREZAOPERDES", "Tributação ISS DES-BH"},
    {"NUMCF", "Nro. Cupom Fiscal"},
    {"CODSITE", "Site"},
};


}  // namespace frmResumoLeitura
}  // namespace

QString TfrmResumo::RotuloCampo(const QString& campo) {
  for (const auto& r : frmResumoLeitura::kRotulos)
    if (campo.compare(QLatin1String(r.campo), Qt::CaseInsensitive) == 0) return QString::fromUtf8(r.texto);
  return QString();
}

QString TfrmResumo::TextoHora(qint64 hhmmss) {
  if (hhmmss < 0 || hhmmss > 235959) return QString::number(hhmmss);
  try {
    return os::TimeToStr(IntToHora(static_cast<int>(hhmmss)));
  } catch (const std::exception&) {
    return QString::number(hhmmss);
  }
}

void TfrmResumo::AplicaRotulosCampos() {
  if (!queTGFCAB->Active()) return;
  for (int i = 0; i < queTGFCAB->FieldCount(); ++i) {
    db::Field& f = queTGFCAB->Fields(i);
    const QString rotulo = RotuloCampo(f.FieldName());
    if (!rotulo.isEmpty()) f.DisplayLabel = rotulo;
  }
}

void TfrmResumo::AlinhaCamposCabecalho() {
  // Numbers of the header read from the left, as the codes beside them;
  // the movement hour is kept as HHMMSS and shown as a time.
  if (!queTGFCAB->Active()) return;
  for (int i = 0; i < queTGFCAB->FieldCount(); ++i) {
    db::Field& f = queTGFCAB->Fields(i);
    if (f.DataType() != db::FieldType::Float && f.DataType() != db::FieldType::BCD) continue;
    f.Alignment = Qt::AlignLeft;
    // Amounts in the regional format with their cents.
    const QString n = f.FieldName();
    if (f.DisplayFormat.isEmpty() &&
        (n.startsWith(QLatin1String("VLR")) || n.startsWith(QLatin1String("BASE")) ||
         n.startsWith(QLatin1String("FRETEVLR")) ||
         QStringList{QStringLiteral("TOTALREC"), QStringLiteral("TROCO"), QStringLiteral("IPIEMB"),
                     QStringLiteral("TOTDISPDESC"), QStringLiteral("IRFRETIDO")}.contains(n)))
      f.DisplayFormat = QStringLiteral("#,##0.00");
  }
  for (const char* c : {"NUNOTA", "HRMOV", "KMVEICULO", "NUMCF"})
    if (db::Field* f = queTGFCAB->FindField(QLatin1String(c))) f->Alignment = Qt::AlignLeft;
  db::Field* hora = queTGFCAB->FindField(QStringLiteral("HRMOV"));
  if (!hora || hora->OnGetText) return;
  // (Once: the field objects and their handlers outlive reopenings.) A
  // carrier typed shows its name.
  if (db::Field* transp = queTGFCAB->FindField(QStringLiteral("CODPARCTRANSP"))) {
    auto anterior = transp->OnChange;
    transp->OnChange = [this, anterior](db::Field& c) {
      if (anterior) anterior(c);
      AbreListasNomes();
    };
  }
  hora->OnGetText = [](const db::Field& campo, QString& texto, bool) {
    texto = campo.IsNull() ? QString() : TextoHora(campo.AsInteger());
  };
  // A typed time ("04:05:06", "4:05" or the six digits) is stored as HHMMSS.
  hora->OnSetText = [](db::Field& campo, const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) {
      campo.Clear();
      return;
    }
    TDateTime valor = 0;
    if (os::TryStrToTime(t, valor)) {
      campo.SetAsInteger(HoraToInt(valor));
      return;
    }
    bool numero = false;
    const int digitos = t.toInt(&numero);
    if (!numero || digitos < 0 || digitos > 235959 || digitos % 100 > 59 || (digitos / 100) % 100 > 59)
      throw Exception(QStringLiteral("'%1' não é uma hora válida").arg(t));
    campo.SetAsInteger(digitos);
  };
}

void TfrmResumo::MostraNomesCodigos() {
  // The partner, operation type, negotiation type and seller lines show the
  // name of their code beside it (the company line is set up with the
  // company list).
  struct TLinha {
    TDBInspector* insp;
    const char* campo;
    TTovQuery* lista;
    const char* chave;
    const char* nome;
  };
  const TLinha linhas[] = {
      {dbiCab, "CODPARC", quedCli, "CODPARC", ExibirRazaoSocial ? "RAZAOSOCIAL" : "NOMEPARC"},
      {dbiCab, "CODTIPOPER", quelSelTOP, "CODTIPOPER", "DESCROPER"},
      {dbiCab, "CODTIPVENDA", quedTGFTPV, "CODTIPVENDA", "DESCRTIPVENDA"},
      {dbiCab, "CODVEND", quelTGFVen, "CODVEND", "APELIDO"},
      {dbiTransporte, "CODPARCTRANSP", quedCliTransp, "CODPARC", "NOMEPARC"},
      {dbiTransporte, "NUNOTAPEDFRET", quePesqPedFrete, "NUNOTA", "NOMEPARC"},
      {dbiCab, "NUNOTAPEDFRET", quePesqPedFrete, "NUNOTA", "NOMEPARC"},
      {dbiCab, "CODFUNC", queTFPFun, "CODFUNC", "LOONOME"},
  };
  for (const TLinha& l : linhas) {
    TDBLine* linha = l.insp->Lines().LinhaPorCampo(QLatin1String(l.campo));
    if (!linha || !l.lista) continue;
    linha->SetControlType(ctPesq);
    linha->LookupSource = l.lista;
    linha->ListTableDLG = l.lista;
    linha->LookupField = QLatin1String(l.chave);
    linha->LookupDisplay = QLatin1String(l.nome);
  }
}

void TfrmResumo::AbreListasNomes() {
  // The negotiation types before a partner filtered them; the partner and
  // the carrier of the note (each list reopened only for another code).
  if (!Dm()) return;
  if (!quedTGFTPV->Active()) quedTGFTPV->Open();
  auto codigo = [this](const char* campo) -> qint64 {
    db::Field* f = queTGFCAB->Active() ? queTGFCAB->FindField(QLatin1String(campo)) : nullptr;
    return f && !f->IsNull() ? f->AsInteger() : 0;
  };
  const QList<QPair<TTovQuery*, qint64>> parceiros{{quedCli, codigo("CODPARC")},
                                                   {quedCliTransp, codigo("CODPARCTRANSP")}};
  for (const auto& [lista, cod] : parceiros) {
    if (lista->Active() && lista->ParamByName(QStringLiteral("CODPARC")).AsInteger() == cod) continue;
    lista->Close();
    lista->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(cod);
    lista->Open();
  }
}
