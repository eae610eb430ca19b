// The detail side of the price and stock query: the datasets, the prices
// and promotions of a product, its stock by grouping, its alternative units
// and products, the chosen products and the hand-over to note screens.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QSplitter>
#include <QTimer>
#include <QRegularExpression>
#include <QFileInfo>
#include <QPixmap>
#include <QUrl>
#include <tuple>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/frmFiltros.h"
#include "base/listas.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmSuvinil.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmSimulaFinan.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/unidadesAlternativas.h"
#include "commercial/purchasing/frmConsPreEst.h"

#include "base/forms/dmCamposAdicionais.h"
#include "commercial/purchasing/frmEtiqueta.h"
#include "commercial/purchasing/frmSelecionaVendedor.h"
#include "commercial/purchasing/frmSuvinilPreco.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"
#include "print/dmImpressoraImpressao.h"
#include "print/saidaBruta.h"

namespace compras {

namespace {
namespace frmConsPreEstDetalhes {

using num::Decimal;

Decimal Dec(const db::Field& f) { return Decimal::De(f.AsFloat()); }
Decimal Dec(db::DataSet& ds, const char* campo) { return Dec(ds.FieldByName(QLatin1String(campo))); }

void Rotulos(db::DataSet& ds, std::initializer_list<std::pair<const char*, const char*>> rotulos) {
  for (const auto& [nome, rotulo] : rotulos)
    if (db::Field* f = ds.FindField(QLatin1String(nome))) f->DisplayLabel = QString::fromUtf8(rotulo);
}

void Esconde(db::DataSet& ds, std::initializer_list<const char*> nomes) {
  for (const char* n : nomes)
    if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = false;
}

void Formata(db::DataSet& ds, std::initializer_list<const char*> nomes, const QString& formato) {
  for (const char* n : nomes)
    if (db::Field* f = ds.FindField(QLatin1String(n))) f->DisplayFormat = formato;
}

void Valor(db::DataSet& ds, const char* campo, std::optional<Decimal> v) {
  db::Field& f = ds.FieldByName(QLatin1String(campo));
  if (v)
    f.SetValue(v->Valor());
  else
    f.Clear();
}

}  // namespace frmConsPreEstDetalhes
}  // namespace

using frmConsPreEstDetalhes::Dec;

void TfrmConsPreEst::CriaDatasets() {
  using namespace frmConsPreEstDetalhes;
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;
  auto tov = [&](const char* nome, const char* chave) {
    auto* q = new TTovQuery(this, c);
    q->setObjectName(QLatin1String(nome));
    q->SetChave(QLatin1String(chave));
    return q;
  };
  auto simples = [&](const char* nome, QStringList sql) {
    auto* q = new db::Query(this, c);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
    return q;
  };

  queProduto = tov("queProduto", "frmConsPreEstProd");
  queProduto->SQL = consPreEst::SQLProduto(false, 0);
  for (const char* n : {"PROMOPERC", "PROMOVALOR", "PROMOVLRVENDA"})
    queProduto->AddCalcField(QLatin1String(n), db::FieldType::Float).Visible = false;
  queProduto->AddCalcField(QStringLiteral("EmPromocao"), db::FieldType::Boolean).Visible = false;
  queProduto->OnFieldsDefined = [this](db::DataSet& ds) {
    for (const QString& p : consPreEst::PseudoColunas()) {
      db::Field& f = ds.FieldByName(p);
      f.Origin = QStringLiteral("__") + p;
      f.Visible = false;
    }
    Rotulos(ds, {{"DESCRPROD", "Descrição"}, {"REFERENCIA", "Referência"}, {"CODPROD", "Código"}, {"MARCA", "Marca"},
                 {"CODVOL", "Unidade"}, {"COMPLDESC", "Complemento"}, {"LOCALIZACAO", "Localização"},
                 {"REFFORN", "Ref.Fornec."}, {"CODGRUPOPROD", "Grupo"}, {"PROMOCAO", "Promoção"},
                 {"TUDO", "Tudo"}, {"AUTOR", "Autor"}, {"TIPOAUTOR", "Tipo Autor"}, {"PERFIL", "Perfil"},
                 {"CODLOCALEST", "Local Estoque"}, {"CODPROPARC", "Cód. Prod./Parc."}});
    const QSet<QString> visiveis{QStringLiteral("DESCRPROD"),   QStringLiteral("REFERENCIA"), QStringLiteral("CODPROD"),
                                 QStringLiteral("MARCA"),       QStringLiteral("CODVOL"),     QStringLiteral("COMPLDESC"),
                                 QStringLiteral("LOCALIZACAO"), QStringLiteral("REFFORN"),    QStringLiteral("PROMOCAO")};
    for (const QString& n : ds.FieldNames()) {
      db::Field& f = ds.FieldByName(n);
      if (!f.IsCalculated() && !visiveis.contains(n) && !camposProdutoAdicionais_.contains(n)) f.Visible = false;
      f.ReadOnly = true;
    }
    // With medicines the medicine columns show, the flags as "Sim"/"Não".
    if (medicamentos_) {
      static const char* const medicamentos[][2] = {
          {"LISTALPM", "Lista LPM"}, {"ONEROSO", "Oneroso"}, {"REFMERCMED", "Referência no Mercado de Medicamento"},
          {"TERMOLABIL", "Termolábil"}, {"CONTROLADO", "Controlado"}, {"IDENCORRELATO", "Identificação de Correlato"},
          {"IDENCOSME", "Identificação de Cosmecêutico"}, {"PRODFALTA", "Produto em Falta"},
          {"IDENOTC", "Identificação de OTC"}, {"IDENPORTARIA", "Identificação de Portaria"},
          {"STATUSMED", "Status do Medicamento"}};
      for (const auto& [campo, rotulo] : medicamentos) {
        db::Field& f = ds.FieldByName(QLatin1String(campo));
        f.DisplayLabel = QString::fromUtf8(rotulo);
        f.Visible = true;
        if (QLatin1String(campo) != QLatin1String("STATUSMED") && QLatin1String(campo) != QLatin1String("IDENPORTARIA"))
          f.OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
      }
    }
    ds.FieldByName(QStringLiteral("PROMOCAO")).OnGetText = [](const db::Field& f, QString& t, bool) {
      t = f.AsString() == QLatin1String("S") ? QStringLiteral("*** SIM ***") : QStringLiteral("não");
    };
    ds.FieldByName(QStringLiteral("USOPROD")).OnGetText = &DescrUsoProdGetText;
    // "IPI Compra 10.00%" / "IPI Venda 10.00%" when the product has IPI on
    // that side.
    for (const auto& [campo, texto] : {std::pair{"TEMIPICOMPRA", "IPI Compra "}, std::pair{"TEMIPIVENDA", "IPI Venda "}})
      ds.FieldByName(QLatin1String(campo)).OnGetText = [texto = texto](const db::Field& f, QString& t, bool) {
        t.clear();
        if (f.AsString() != QLatin1String("S")) return;
        const db::Field* perc = f.Owner().FindField(QStringLiteral("PERCIPI"));
        t = QLatin1String(texto) + QString::number(perc ? perc->AsFloat() : 0.0, 'f', 2) + QLatin1Char('%');
      };
    ds.FieldByName(QStringLiteral("STATUSMED")).OnGetText = [](const db::Field& f, QString& t, bool) {
      static const char* const textos[] = {"Não classificado", "Retirado do Mercado", "Descontinuado",
                                           "Não Faz Mais Parte do Mix"};
      const qint64 v = f.IsNull() ? -1 : f.AsInteger();
      t = v >= 0 && v <= 3 ? QString::fromUtf8(textos[v]) : QString();
    };
  };
  queProduto->OnCalcFields = [this](db::DataSet& ds) { queProdutoCalcFields(ds); };

  quePreco = tov("quePreco", "frmConsPreEstPreco");
  quePreco->SQL = QStringList{
      QStringLiteral("SELECT T1.NUTAB, T1.CODTAB, NTA.NOMETAB, T1.DTVIGOR"),
      QStringLiteral("FROM TGFTAB T1, TGFNTA NTA"),
      QStringLiteral("WHERE T1.CODTAB BETWEEN :CODINI AND :CODFIM"),
      QStringLiteral("  AND NTA.CODTAB = T1.CODTAB AND NTA.ATIVO = 'S'"),
      QStringLiteral("  AND T1.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2"),
      QStringLiteral("    WHERE T2.CODTAB = T1.CODTAB AND T2.DTVIGOR <= :HOJE)"),
      QStringLiteral("ORDER BY NTA.NOMETAB")};
  // The table columns first, then the prices worked out per row.
  quePreco->AddField(QStringLiteral("NUTAB"), db::FieldType::Integer);
  quePreco->AddField(QStringLiteral("CODTAB"), db::FieldType::Integer);
  quePreco->AddField(QStringLiteral("NOMETAB"), db::FieldType::String, 40);
  quePreco->AddField(QStringLiteral("DTVIGOR"), db::FieldType::Date);
  for (const char* n : {"PRECO", "PrecoMoeda", "ValorMoeda", "PROMOCAO", "PrecoDesc"})
    quePreco->AddCalcField(QLatin1String(n), db::FieldType::Float);
  quePreco->AddCalcField(QStringLiteral("CODPROD"), db::FieldType::Integer).Visible = false;
  quePreco->AddCalcField(QStringLiteral("NUPROMOCAO"), db::FieldType::Integer);
  quePreco->OnFieldsDefined = [this](db::DataSet& ds) {
    Rotulos(ds, {{"CODTAB", "Tabela"}, {"NOMETAB", "Nome da Tabela"}, {"DTVIGOR", "Dt.Vigor"}, {"PRECO", "Preço"},
                 {"PrecoMoeda", "Preço * Moeda"}, {"ValorMoeda", "Valor Moeda"}, {"PROMOCAO", "Promoção"},
                 {"PrecoDesc", "Preço-Desc."}, {"NUPROMOCAO", "Nro.Ún.Prom."}});
    Esconde(ds, {"NUTAB", "PrecoMoeda", "ValorMoeda"});
    Formata(ds, {"PRECO", "PROMOCAO", "PrecoDesc"}, QStringLiteral("###,###,##0.00"));
    ds.FieldByName(QStringLiteral("PROMOCAO")).Visible = popExibirPrecoPromo->isChecked();
    ds.FieldByName(QStringLiteral("PrecoDesc")).Visible = popSelecionarLinha->isChecked();
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  quePreco->OnCalcFields = [this](db::DataSet& ds) { quePrecoCalcFields(ds); };
  connect(quePreco, &db::DataSet::CurrentRowChanged, this, [this] {
    Protegido([this] {
      ExibeDescontoQuantidade();
      if (garantia_) {
        AtualizaGarantias();
        return;
      }
      if (pnlPrecoVolAlt->isVisible() || popExibirPrecoVolAlt->isChecked()) {
        quePrecoVolAlt->Close();
        if (quePreco->Active() && !quePreco->IsEmpty()) {
          quePrecoVolAlt->ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoDetalhe());
          quePrecoVolAlt->Open();
        }
      }
    });
  });

  quePrecoLocCont = tov("quePrecoLocCont", "frmConsPreEstPL");
  quePrecoLocCont->OnFieldsDefined = [](db::DataSet& ds) {
    Esconde(ds, {"CODLOCAL"});
    Rotulos(ds, {{"DESCRLOCAL", "Descrição Local"}, {"CONTROLE", "Controle"}, {"CODPROD", "Cód.Produto"}});
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  connect(quePrecoLocCont, &db::DataSet::CurrentRowChanged, this, [this] {
    if (!suspendeDetalhes_) Protegido([this] { AbrePrecosTabela(); });
  });

  quePrecoVolAlt = tov("quePrecoVolAlt", "frmConsPreEstPVA");
  quePrecoVolAlt->SQL = QStringList{
      QStringLiteral("SELECT VOA.CODVOL, VOL.DESCRVOL, VOA.CONTROLE, VOA.DIVIDEMULTIPLICA, VOA.QUANTIDADE, VOA.MULTIPVLR"),
      QStringLiteral("FROM TGFVOA VOA, TGFVOL VOL"),
      QStringLiteral("WHERE VOA.CODPROD = :CODPROD AND VOA.ATIVO = 'S' AND VOL.CODVOL = VOA.CODVOL"),
      QStringLiteral("ORDER BY VOA.CODVOL")};
  quePrecoVolAlt->AddCalcField(QStringLiteral("PRECO"), db::FieldType::Float);
  quePrecoVolAlt->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODVOL", "Código"}, {"DESCRVOL", "Unidade"}, {"CONTROLE", "Controle"}, {"PRECO", "Preço"}});
    Esconde(ds, {"DIVIDEMULTIPLICA", "QUANTIDADE", "MULTIPVLR"});
    Formata(ds, {"PRECO"}, QStringLiteral("###,###,##0.0000"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  quePrecoVolAlt->OnCalcFields = [this](db::DataSet& ds) { quePrecoVolAltCalcFields(ds); };

  queTGFDPQ = tov("queTGFDPQ", "ESTCTABP_DPQ");
  queTGFDPQ->SQL = QStringList{QStringLiteral("SELECT QTDE, PERCDESC FROM TGFDPQ WHERE NUPROMOCAO = :NUPROMOCAO"),
                               QStringLiteral("ORDER BY QTDE")};
  queTGFDPQ->AddCalcField(QStringLiteral("VLRDESC"), db::FieldType::Float);
  queTGFDPQ->AddCalcField(QStringLiteral("PRECO"), db::FieldType::Float);
  queTGFDPQ->OnFieldsDefined = [this](db::DataSet& ds) {
    Rotulos(ds, {{"QTDE", "Quantidade Até"}, {"PERCDESC", "% Desc."}, {"VLRDESC", "Vlr.Desconto"}, {"PRECO", "Preço"}});
    for (const char* n : {"VLRDESC", "PRECO"}) queTGFDPQ->SetPosicaoCampo(ds.FieldByName(QLatin1String(n)), 1000);
    Formata(ds, {"QTDE", "VLRDESC", "PRECO"}, QStringLiteral("#0.00"));
    Formata(ds, {"PERCDESC"}, QStringLiteral("#,##0.0000"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  queTGFDPQ->OnCalcFields = [this](db::DataSet& ds) { queTGFDPQCalcFields(ds); };

  queTabDesc = simples(
      "queTabDesc",
      {QStringLiteral("SELECT DES.CODTAB, DES.NUPROMOCAO, DES.VLRDESC, DES.PERCENTUAL, DES.VLRVENDA,"),
       QStringLiteral("  CASE WHEN (SELECT COALESCE(MAX(DPQ.NUPROMOCAO), 0) FROM TGFDPQ DPQ"),
       QStringLiteral("    WHERE DPQ.NUPROMOCAO = DES.NUPROMOCAO) > 0 THEN 'S' ELSE 'N' END AS TEMPORQTD"),
       QStringLiteral("FROM TGFDES DES"),
       QStringLiteral("WHERE DES.DTINICIAL <= :HOJE AND DES.DTFINAL >= :HOJE"),
       QStringLiteral("  AND (DES.CODPROD = :CODPROD OR DES.GRUPODESCPROD ="),
       QStringLiteral("    (SELECT PRO.GRUPODESCPROD FROM TGFPRO PRO WHERE PRO.CODPROD = :CODPROD))"),
       QStringLiteral("ORDER BY DES.NUPROMOCAO")});

  queEstoque = tov("queEstoque", "frmConsPreEstEst");
  queEstoque->SQL = consPreEst::SQLEstoque({}, {}, QStringLiteral("CODEMP"), true).Linhas;
  queEstoque->OnFieldsDefined = [this](db::DataSet& ds) {
    Rotulos(ds, {{"CODEMP", "Empresa"}, {"CODLOCAL", "Local"}, {"DESCRLOCAL", "Descrição"}, {"CONTROLE", "Controle"},
                 {"ESTOQUE", "Estoque"}, {"RESERVADO", "Reservado"}, {"WMSBLOQUEADO", "Bloqueado WMS"},
                 {"DISPONIVEL", "Total"}, {"CODBARRA", "Cód.Barra"}, {"DTVAL", "Validade"}, {"ATIVO", "Ativo"},
                 {"TIPO", "Tipo"}, {"PODER", "Poder"}, {"NOMEPARC", "Parceiro"},
                 {"RAZAOSOCIAL", "Razão Social Parceiro"}, {"PERCPUREZA", "% Pureza"},
                 {"PERCGERMIN", "% Germinação"}, {"DTFABRICACAO", "Data de Fabricação"},
                 {"STATUSLOTE", "Status do Lote"}});
    Esconde(ds, {"WMSBLOQUEADO", "CODPARC", "STATUSLOTE", "DTFABRICACAO"});
    if (db::Field* f = ds.FindField(QStringLiteral("WMSBLOQUEADO"))) f->Visible = wms_;
    if (db::Field* f = ds.FindField(QStringLiteral("STATUSLOTE"))) {
      f->Visible = statusLote_;
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoStatusLote(c.AsString().trimmed()); };
    }
    Rotulos(ds, {{"QTDDIAS", "Qtde de dias para Vencimento"}, {"QTDPONTOS", "Qtd.Pontos Pureza"}, {"VC", "% VC"},
                 {"QTDPONTOSVC", "Qtd.Pontos VC"}, {"EstMaisInNatura", "Total + In natura"},
                 {"QtdFaturada", "Qtd.Faturada"}, {"QtdReentrega", "Qtd.Reentrega"}, {"TotalInterno", "Total Interno"},
                 {"DispMenosVinculado", "Total - Vinculado"}});
    ds.FieldByName(QStringLiteral("EstMaisInNatura")).Visible = habFlv_;
    ds.FieldByName(QStringLiteral("DispMenosVinculado")).Visible = vinculados_;
    for (const char* n : {"QtdFaturada", "QtdReentrega", "TotalInterno"})
      ds.FieldByName(QLatin1String(n)).Visible = ExibeReentrega();
    // The expiry columns follow the batch settings, the seed columns the
    // seed production; the computed ones close the row.
    for (const char* n : {"DTVAL", "QTDDIAS"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = loteDtVal_;
    for (const char* n : {"PERCPUREZA", "PERCGERMIN", "QTDPONTOS", "VC", "QTDPONTOSVC"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = sementes_;
    Formata(ds, {"VC"}, QStringLiteral("0.00"));
    for (const char* n : {"QTDDIAS", "QTDPONTOS", "VC", "QTDPONTOSVC", "EstMaisInNatura", "DispMenosVinculado",
                          "QtdFaturada", "QtdReentrega", "TotalInterno"})
      queEstoque->SetPosicaoCampo(ds.FieldByName(QLatin1String(n)), 1000);
    const QStringList origens{QStringLiteral("CODEMP=EST.CODEMP"),     QStringLiteral("CODLOCAL=EST.CODLOCAL"),
                              QStringLiteral("CONTROLE=EST.CONTROLE"), QStringLiteral("ESTOQUE=EST.ESTOQUE"),
                              QStringLiteral("RESERVADO=EST.RESERVADO"), QStringLiteral("ATIVO=EST.ATIVO"),
                              QStringLiteral("CODBARRA=EST.CODBARRA"), QStringLiteral("NOMEPARC=PAR.NOMEPARC")};
    for (const QString& o : origens)
      if (db::Field* f = ds.FindField(o.section(QLatin1Char('='), 0, 0))) f->Origin = o.section(QLatin1Char('='), 1);
    if (db::Field* f = ds.FindField(QStringLiteral("ATIVO")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
    const int prod = ProdutoDetalhe();
    if (db::Field* f = ds.FindField(QStringLiteral("CONTROLE")))
      f->DisplayLabel = prod && dmProd ? consPreEst::RotuloControle(dmProd->TipContEst(prod), dmProd->TitContEst(prod))
                                       : QStringLiteral("Controle");
    const QString formato = popDecQtd->isChecked() && prod && dmProd ? dmProd->MascDecQtd(prod)
                                                                     : QStringLiteral("###,###,##0.000");
    Formata(ds, {"ESTOQUE", "RESERVADO", "WMSBLOQUEADO", "DISPONIVEL", "EstMaisInNatura", "DispMenosVinculado",
                 "QtdFaturada", "QtdReentrega", "TotalInterno"},
            formato);
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  queEstoque->AfterOpen = [this](db::DataSet&) { queEstoqueAfterOpen(); };
  queEstoque->AddCalcField(QStringLiteral("QTDDIAS"), db::FieldType::Integer);
  queEstoque->AddCalcField(QStringLiteral("EmPromocao"), db::FieldType::Boolean).Visible = false;
  for (const char* n : {"QTDPONTOS", "VC", "QTDPONTOSVC", "EstMaisInNatura", "QtdFaturada", "QtdReentrega", "TotalInterno",
                        "DispMenosVinculado"})
    queEstoque->AddCalcField(QLatin1String(n), db::FieldType::Float);
  // The stock of the in-natura product for one stock row; its conditions
  // follow the row's columns.
  queEstInNatura = simples("queEstInNatura", {});
  queReentrega = simples("queReentrega", {});
  queEstoque->OnCalcFields = [this](db::DataSet& ds) { queEstoqueCalcFields(ds); };
  queTGFLOT = simples(
      "queTGFLOT",
      {QStringLiteral("SELECT LOT.TITULO, CIE.TIPO, LOT.INTEIRO, LOT.LOGICO, LOT.NUMERO, LOT.DATA, LOT.TEXTO"),
       QStringLiteral("FROM TGFLOT LOT LEFT JOIN TCIEST CIE ON CIE.CODPROD = LOT.CODPROD AND CIE.TITULO = LOT.TITULO"),
       QStringLiteral("WHERE LOT.CODPROD = :CODPROD AND LOT.CODLOCAL = :CODLOCAL AND LOT.CONTROLE = :CONTROLE"),
       QStringLiteral("ORDER BY LOT.CODEMP, LOT.TITULO")});

  queVolAlt = tov("queVolAlt", "frmConsPreEstVA");
  queVolAlt->SQL = QStringList{
      QStringLiteral("SELECT EST.CODEMP, EST.CODLOCAL, LOC.DESCRLOCAL, EST.CONTROLE, EST.ESTOQUE, EST.RESERVADO,"),
      QStringLiteral("  COALESCE(EST.WMSBLOQUEADO, 0) AS WMSBLOQUEADO,"),
      QStringLiteral("  EST.ESTOQUE - EST.RESERVADO - COALESCE(EST.WMSBLOQUEADO, 0) AS DISPONIVEL,"),
      QStringLiteral("  VOA.CODVOL, VOA.DIVIDEMULTIPLICA, VOA.QUANTIDADE, VOA.MULTIPVLR"),
      QStringLiteral("FROM TGFEST EST, TGFLOC LOC, TGFVOA VOA"),
      QStringLiteral("WHERE EST.CODPROD = :CODPROD AND EST.CODEMP BETWEEN :EMPINI AND :EMPFIM AND EST.ATIVO = 'S'"),
      QStringLiteral("  AND EST.CODLOCAL = LOC.CODLOCAL AND VOA.CODPROD = EST.CODPROD AND VOA.ATIVO = 'S'"),
      QStringLiteral("  AND (COALESCE(TRIM(VOA.CONTROLE), '') = '' OR VOA.CONTROLE = EST.CONTROLE)"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFEST=EST */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY EST.CODEMP, EST.CODLOCAL, EST.CONTROLE, VOA.CODVOL")};
  for (const auto& [nome, tipo, tamanho] : std::initializer_list<std::tuple<const char*, db::FieldType, int>>{
           {"CODEMP", db::FieldType::Integer, 0},     {"CODLOCAL", db::FieldType::Integer, 0},
           {"DESCRLOCAL", db::FieldType::String, 40}, {"CONTROLE", db::FieldType::String, 11},
           {"ESTOQUE", db::FieldType::Float, 0},      {"RESERVADO", db::FieldType::Float, 0},
           {"WMSBLOQUEADO", db::FieldType::Float, 0}, {"DISPONIVEL", db::FieldType::Float, 0},
           {"CODVOL", db::FieldType::String, 6},      {"DIVIDEMULTIPLICA", db::FieldType::String, 1},
           {"QUANTIDADE", db::FieldType::Float, 0},   {"MULTIPVLR", db::FieldType::Float, 0}})
    queVolAlt->AddField(QLatin1String(nome), tipo, tamanho);
  sqlVolAlt_ = queVolAlt->SQL;
  queVolAlt->AddCalcField(QStringLiteral("TEXTO"), db::FieldType::String, 60);
  for (const char* n : {"QtdDisAlt", "QtdEstAlt", "QtdResAlt", "QtdBlqAlt", "PRECO", "PRECOALT", "PROMOCAO",
                        "PERCPROMO", "VLRPROMO"})
    queVolAlt->AddCalcField(QLatin1String(n), db::FieldType::Float);
  queVolAlt->OnFieldsDefined = [this](db::DataSet& ds) {
    Rotulos(ds, {{"CODEMP", "Empresa"}, {"CODLOCAL", "Local"}, {"DESCRLOCAL", "Descrição"}, {"CONTROLE", "Controle"},
                 {"TEXTO", "Volume"}, {"QtdDisAlt", "Qtd. Disponível"}, {"QtdEstAlt", "Qtd. Estoque"},
                 {"QtdResAlt", "Qtd. Reservada"}, {"QtdBlqAlt", "Qtd. Bloq. WMS"}, {"PRECOALT", "Preço"},
                 {"PROMOCAO", "Promoção"}, {"QUANTIDADE", "Qtd. Alternativa"}});
    Esconde(ds, {"ESTOQUE", "RESERVADO", "WMSBLOQUEADO", "DISPONIVEL", "CODVOL", "DIVIDEMULTIPLICA", "QUANTIDADE",
                 "MULTIPVLR", "PRECO", "PERCPROMO", "VLRPROMO"});
    ds.FieldByName(QStringLiteral("QtdBlqAlt")).Visible = wms_;
    ds.FieldByName(QStringLiteral("PROMOCAO")).Visible = popExibirPrecoPromo->isChecked();
    const int prod = ProdutoDetalhe();
    const QString tip = prod && dmProd ? dmProd->TipContEst(prod) : QString();
    ds.FieldByName(QStringLiteral("CONTROLE")).Visible = !tip.trimmed().isEmpty() && tip.trimmed() != QLatin1String("N");
    const int dec = prod && dmProd ? dmProd->DecQtd(prod) : 3;
    const QString formato = popExibirUnidAltSemDecimais->isChecked()
                                ? QStringLiteral("###,###,##0")
                                : (dec > 0 ? QStringLiteral("###,###,##0.") + QString(dec, QLatin1Char('0'))
                                           : QStringLiteral("###,###,##0.000"));
    Formata(ds, {"QtdDisAlt", "QtdEstAlt", "QtdResAlt"}, formato);
    Formata(ds, {"PRECOALT", "PROMOCAO"}, QStringLiteral("###,###,##0.00"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  queVolAlt->OnCalcFields = [this](db::DataSet& ds) { queVolAltCalcFields(ds); };

  queTGFPAL = tov("queTGFPAL", "frmConsPreEstPAL");
  queTGFPAL->SQL = QStringList{
      QStringLiteral("SELECT PRO.DESCRPROD, PRO.REFERENCIA, PRO.CODPROD, PRO.MARCA, PRO.CODVOL, PRO.ATIVO,"),
      QStringLiteral("  PRO.CODGRUPOPROD, PRO.PROMOCAO, PRO.LOCALIZACAO, PRO.REFFORN, PRO.CODPARCFORN,"),
      QStringLiteral("  PAR.NOMEPARC, PAR.TELEFONE, PRO.DOSAGEM, PRO.DOSAGEMPOR, PRO.VOLDOSAGEM"),
      QStringLiteral("FROM TGFPRO PRO LEFT JOIN TGFPAR PAR ON PAR.CODPARC = PRO.CODPARCFORN"),
      QStringLiteral("WHERE PRO.CODPROD IN ("),
      QStringLiteral("  SELECT PAI.CODPROD FROM TGFPAL PAI WHERE PAI.CODPROD = :CODPROD"),
      QStringLiteral("  UNION SELECT PAI.CODPRODALT FROM TGFPAL PAI WHERE PAI.CODPROD = :CODPROD"),
      QStringLiteral("  UNION SELECT FILHO.CODPROD FROM TGFPAL FILHO WHERE FILHO.CODPRODALT = :CODPROD"),
      QStringLiteral("  UNION SELECT IRMAO.CODPRODALT FROM TGFPAL FILHO, TGFPAL IRMAO"),
      QStringLiteral("    WHERE FILHO.CODPRODALT = :CODPROD AND IRMAO.CODPROD = FILHO.CODPROD"),
      QStringLiteral("  UNION SELECT P2.CODPROD FROM TGFPRO P2 WHERE P2.PRINCATIVO = :PRINCATIVO)"),
      QStringLiteral("ORDER BY 1")};
  queTGFPAL->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"DESCRPROD", "Descrição"}, {"REFERENCIA", "Referência"}, {"CODPROD", "Código"}, {"MARCA", "Marca"},
                 {"CODVOL", "Unidade"}, {"ATIVO", "Ativo"}, {"CODGRUPOPROD", "Grupo"}, {"PROMOCAO", "Promoção"},
                 {"LOCALIZACAO", "Localização"}, {"REFFORN", "Ref.Fornec."}, {"CODPARCFORN", "Cód.Fornecedor"},
                 {"NOMEPARC", "Fornecedor"}, {"TELEFONE", "Telefone"}});
    if (db::Field* f = ds.FindField(QStringLiteral("ATIVO")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  connect(queTGFPAL, &db::DataSet::CurrentRowChanged, this, [this] {
    if (pagProd->currentWidget() != tabProdAlt || !detalhesLigados_ || suspendeDetalhes_) return;
    Protegido([this] {
      AbrePrecos();
      AbreEstoque();
    });
  });

  queReserva = tov("queReserva", "frmConsPreEstResv");
  queReserva->SQL = QStringList{
      QStringLiteral("SELECT ITE.NUNOTA, ITE.CODEMP, ITE.CODLOCALORIG AS CODLOCAL, ITE.CONTROLE,"),
      QStringLiteral("  ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) AS RESERVADO, CAB.DTNEG, CAB.DTPREVENT, CAB.NUMNOTA,"),
      QStringLiteral("  CAB.CODPARC, PAR.NOMEPARC, PAR.RAZAOSOCIAL, CAB.CODVEND, VEN.APELIDO, CAB.CODTIPOPER,"),
      QStringLiteral("  TPO.DESCROPER, CAB.TIPMOV"),
      QStringLiteral("FROM TGFITE ITE"),
      QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("LEFT JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND ITE.PENDENTE = 'S' AND ITE.RESERVA = 'S' AND CAB.DTNEG >= :DTREF"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY ITE.CODEMP, ITE.CODLOCALORIG, ITE.CONTROLE, CAB.DTNEG")};
  queReserva->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"NUNOTA", "Nro Único"}, {"CODEMP", "Empresa"}, {"CODLOCAL", "Local"}, {"CONTROLE", "Controle"},
                 {"RESERVADO", "Reservado"}, {"DTNEG", "Dt.Negoc."}, {"DTPREVENT", "Dt.Prev.Entrega"},
                 {"NUMNOTA", "Nro Nota"}, {"CODPARC", "Cód.Parceiro"}, {"NOMEPARC", "Parceiro"},
                 {"RAZAOSOCIAL", "Razão Social Parceiro"}, {"CODVEND", "Cód.Vend."}, {"APELIDO", "Vendedor"},
                 {"CODTIPOPER", "TOP"}, {"DESCROPER", "Descrição TOP"}});
    Esconde(ds, {"TIPMOV"});
    Formata(ds, {"RESERVADO"}, QStringLiteral("###,###,##0.000"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  quePedCompraPend = tov("quePedCompraPend", "frmConsPreEstPCP");
  quePedCompraPend->SQL = QStringList{
      QStringLiteral("SELECT ITE.NUNOTA, ITE.CODEMP, ITE.CODLOCALORIG AS CODLOCAL, ITE.CONTROLE,"),
      QStringLiteral("  ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) AS QTD, CAB.DTNEG, CAB.DTFATUR, CAB.DTENTSAI,"),
      QStringLiteral("  CAB.DTPREVENT, CAB.NUMNOTA, CAB.CODPARC, PAR.NOMEPARC, PAR.RAZAOSOCIAL, PAR.TELEFONE, PAR.RAMAL,"),
      QStringLiteral("  PAR.FAX, PAR.EMAIL, CAB.DTVAL, ITE.VLRUNIT, ITE.CODPROD, CAB.TIPMOV"),
      QStringLiteral("FROM TGFITE ITE"),
      QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND ITE.PENDENTE = 'S' AND ITE.QTDNEG > COALESCE(ITE.QTDENTREGUE, 0)"),
      QStringLiteral("  AND CAB.STATUSNOTA = 'L' AND CAB.PENDENTE = 'S' AND CAB.TIPMOV = 'O' AND CAB.DTNEG >= :DTREF"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY ITE.CODEMP, CAB.DTNEG")};
  quePedCompraPend->AddCalcField(QStringLiteral("VARIACAO"), db::FieldType::Float);
  quePedCompraPend->OnFieldsDefined = [this](db::DataSet& ds) {
    Rotulos(ds, {{"NUNOTA", "Nro Único"}, {"CODEMP", "Empresa"}, {"CODLOCAL", "Local"}, {"CONTROLE", "Controle"},
                 {"QTD", "Qtd.Pendente"}, {"DTNEG", "Dt.Negoc."}, {"DTFATUR", "Dt.Faturamento"},
                 {"DTENTSAI", "Dt.Ent./Saída"}, {"DTPREVENT", "Dt.Prev.Entrega"}, {"NUMNOTA", "Nro Nota"},
                 {"CODPARC", "Cód.Parceiro"}, {"NOMEPARC", "Parceiro"}, {"RAZAOSOCIAL", "Razão Social Parceiro"},
                 {"TELEFONE", "Telefone"}, {"RAMAL", "Ramal"}, {"FAX", "Fax"}, {"EMAIL", "EMail"},
                 {"DTVAL", "Dt.Validade"}, {"VARIACAO", "Variação do custo(%)"}});
    Esconde(ds, {"VLRUNIT", "CODPROD", "TIPMOV"});
    ds.FieldByName(QStringLiteral("VARIACAO")).Visible = exibeVarCusto_;
    // The variation closes the row.
    quePedCompraPend->SetPosicaoCampo(ds.FieldByName(QStringLiteral("VARIACAO")), 1000);
    Formata(ds, {"VARIACAO"}, QStringLiteral("#,##0.00"));
    Formata(ds, {"QTD"}, QStringLiteral("###,###,##0.000"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  quePedCompraPend->OnCalcFields = [this](db::DataSet& ds) { quePedCompraPendCalcFields(ds); };
  queUltimaCompra = simples(
      "queUltimaCompra",
      {QStringLiteral("SELECT ITE.VLRTOT, ITE.VLRDESC, ITE.QTDNEG FROM TGFITE ITE"),
       QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
       QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
       QStringLiteral("WHERE CAB.TIPMOV IN ('C', 'O') AND CAB.DTENTSAI < :DTNEG AND CAB.CODEMP = :CODEMP"),
       QStringLiteral("  AND ITE.CODPROD = :CODPROD AND ITE.CODLOCALORIG = :CODLOCAL AND ITE.CONTROLE = :CONTROLE"),
       QStringLiteral("  AND ITE.QTDNEG <> 0 AND COALESCE(TPO.PRECIFICA, 'S') <> 'N'"),
       QStringLiteral("ORDER BY CAB.DTENTSAI DESC")});

  queAutor = tov("queAutor", "frmConsPreEstAutor");
  queAutor->SQL = QStringList{
      QStringLiteral("SELECT AUT.NOMEAUTOR, AUT.APELIDO, TAU.DESCRTIPAUTOR"),
      QStringLiteral("FROM TGFPRA PRA JOIN TGFAUT AUT ON AUT.CODAUTOR = PRA.CODAUTOR"),
      QStringLiteral("JOIN TGFTAU TAU ON TAU.CODTIPAUTOR = PRA.CODTIPAUTOR"),
      QStringLiteral("WHERE PRA.CODPROD = :CODPROD"),
      QStringLiteral("ORDER BY AUT.NOMEAUTOR")};
  queAutor->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"NOMEAUTOR", "Autor"}, {"APELIDO", "Apelido"}, {"DESCRTIPAUTOR", "Tipo Autor"}});
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  quePerfil = tov("quePerfil", "frmConsPreEstPerfil");
  quePerfil->SQL = QStringList{QStringLiteral("SELECT GRA.CODTIPPARC, TPP.DESCRTIPPARC"),
                               QStringLiteral("FROM TGFGRA GRA JOIN TGFTPP TPP ON TPP.CODTIPPARC = GRA.CODTIPPARC"),
                               QStringLiteral("WHERE GRA.CODPROD = :CODPROD"),
                               QStringLiteral("ORDER BY TPP.DESCRTIPPARC")};
  quePerfil->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODTIPPARC", "Perfil"}, {"DESCRTIPPARC", "Descrição"}});
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  queConf = tov("queConf", "frmConsPreEstConf");
  queConf->SQL = QStringList{
      QStringLiteral("SELECT ITE.QTDNEG AS PEDIDO, ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) AS AENTREGAR,"),
      QStringLiteral("  COALESCE(ITE.QTDCONFERIDA, 0) AS FALTA"),
      QStringLiteral("FROM TGFITE ITE"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD AND ITE.PENDENTE = 'S'")};
  queConf->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"PEDIDO", "Pedido"}, {"AENTREGAR", "A Entregar"}, {"FALTA", "Conferido"}});
    Formata(ds, {"PEDIDO", "AENTREGAR", "FALTA"}, QStringLiteral("###,###,##0.000"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };

  queSerie = tov("queSerie", "frmConsPreEstSe");
  queSerie->SQL = QStringList{
      QStringLiteral("SELECT SER.SERIE, SER.ATUALESTOQUE, CAB.DTNEG, CAB.DTENTSAI, CAB.NUMNOTA, TPO.DESCROPER,"),
      QStringLiteral("  PAR.NOMEPARC, CAB.CODTIPOPER, CAB.CODPARC, CAB.CODTIPVENDA, TPV.DESCRTIPVENDA,"),
      QStringLiteral("  ITE.CODLOCALORIG AS CODLOCAL, CAB.CODEMP"),
      QStringLiteral("FROM TGFSER SER"),
      QStringLiteral("JOIN TGFITE ITE ON ITE.NUNOTA = SER.NUNOTA AND ITE.SEQUENCIA = SER.SEQUENCIA"),
      QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = SER.NUNOTA"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("LEFT JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA"),
      QStringLiteral("WHERE SER.CODPROD = :CODPROD AND CAB.DTNEG >= :DATINI AND CAB.CODEMP BETWEEN :EMPINI AND :EMPFIM"),
      QStringLiteral("ORDER BY CAB.CODEMP, SER.SERIE, CAB.DTNEG DESC, SER.ATUALESTOQUE")};
  queSerie->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"SERIE", "Série"}, {"ATUALESTOQUE", "At.Est."}, {"DTNEG", "Dt.Negoc."}, {"DTENTSAI", "Dt.Ent./Saída"},
                 {"NUMNOTA", "Nro Nota"}, {"DESCROPER", "Operação"}, {"NOMEPARC", "Parceiro"},
                 {"CODTIPOPER", "Cód.TOP"}, {"CODPARC", "Cód.Parc."}, {"CODTIPVENDA", "Cód.Tip.Negoc."},
                 {"DESCRTIPVENDA", "Tipo de Negociação"}, {"CODLOCAL", "Local"}, {"CODEMP", "Cód.Empresa"}});
    ds.FieldByName(QStringLiteral("ATUALESTOQUE")).OnGetText = [](const db::Field& f, QString& t, bool) {
      const qint64 v = f.AsInteger();
      t = v == 1 ? QStringLiteral("Entrada") : v == -1 ? QStringLiteral("Saída") : QStringLiteral("Neutro");
    };
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  // The same statement for the filter editor, with the long labels.
  queSerieFiltro = new db::Query(this, &DmTSI().dba);
  queSerieFiltro->setObjectName(QStringLiteral("queSerieFiltro"));
  queSerieFiltro->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"SERIE", "Série"}, {"ATUALESTOQUE", "Atualiza Estoque"}, {"DTNEG", "Dt.Negoc."},
                 {"DTENTSAI", "Dt.Ent./Saída"}, {"NUMNOTA", "Nro Nota"}, {"DESCROPER", "Operação"},
                 {"NOMEPARC", "Parceiro"}, {"CODTIPOPER", "Cód.TOP"}, {"CODPARC", "Cód.Parc."},
                 {"CODTIPVENDA", "Cód.Tip.Negoc."}, {"DESCRTIPVENDA", "Tipo de Negociação"}, {"CODLOCAL", "Local"},
                 {"CODEMP", "Cód.Empresa"}});
  };
  queSerie2 = tov("queSerie2", "frmConsPreEstSe2");
  queSerie2->SQL = QStringList{
      QStringLiteral("SELECT CAB.CODEMP, SER.SERIE, SUM(SER.ATUALESTOQUE) AS SALDO"),
      QStringLiteral("FROM TGFSER SER JOIN TGFCAB CAB ON CAB.NUNOTA = SER.NUNOTA"),
      QStringLiteral("WHERE SER.CODPROD = :CODPROD AND CAB.CODEMP BETWEEN :EMPINI AND :EMPFIM"),
      QStringLiteral("GROUP BY CAB.CODEMP, SER.SERIE"),
      QStringLiteral("HAVING SUM(SER.ATUALESTOQUE) >= 1"),
      QStringLiteral("ORDER BY 1, 2")};
  queSerie2->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODEMP", "Empresa"}, {"SERIE", "Série"}, {"SALDO", "Em Estoque"}});
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };

  queNotaConsig = tov("queNotaConsig", "frmConsPreEstConsig");
  queNotaConsig->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"NUNOTA", "Nro Único"}, {"CODEMP", "Empresa"}, {"CODLOCAL", "Local"}, {"CONTROLE", "Controle"},
                 {"QTD", "Qtd.Pendente"}, {"DTNEG", "Dt.Negoc."}, {"NUMNOTA", "Nro Nota"}, {"CODPARC", "Cód.Parceiro"},
                 {"NOMEPARC", "Parceiro"}, {"TELEFONE", "Telefone"}});
    Esconde(ds, {"TIPMOV"});
    Formata(ds, {"QTD"}, QStringLiteral("###,###,##0.000"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };

  queCotacoes = tov("queCotacoes", "frmConsPreEstCotac");
  queCotacoes->SQL = QStringList{
      QStringLiteral("SELECT DISTINCT COT.NUMCOTACAO, COT.DHINIC, REQ.NOMEUSU AS REQUISITANTE, RESP.NOMEUSU AS RESPONSAVEL,"),
      QStringLiteral("  COT.CODEMP, COT.CODNAT, COT.CODCENCUS, COT.CODPROJ, ITC.CODLOCAL, ITC.CONTROLE, ITC.QTDCOTADA,"),
      QStringLiteral("  ITC.CODVOL, ITC.OBS, COT.SITUACAO, COT.OBSERVACAO"),
      QStringLiteral("FROM TGFITC ITC"),
      QStringLiteral("JOIN TGFCOT COT ON COT.NUMCOTACAO = ITC.NUMCOTACAO"),
      QStringLiteral("LEFT JOIN TSIUSU REQ ON REQ.CODUSU = COT.CODUSUREQ"),
      QStringLiteral("LEFT JOIN TSIUSU RESP ON RESP.CODUSU = COT.CODUSURESP"),
      QStringLiteral("WHERE ITC.CODPROD = :CODPROD AND (ITC.CABECALHO = 'S' OR ITC.CODPARC = 0)"),
      QStringLiteral("  AND COT.DHINIC BETWEEN :DATINI AND :DATFIM"),
      QStringLiteral("ORDER BY COT.DHINIC")};
  queCotacoes->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"NUMCOTACAO", "Nro Cotação"}, {"DHINIC", "Início"}, {"REQUISITANTE", "Requisitante"},
                 {"RESPONSAVEL", "Responsável"}, {"CODEMP", "Cód.Emp."}, {"CODNAT", "Natureza"},
                 {"CODCENCUS", "Centro de Resultado"}, {"CODPROJ", "Projeto"}, {"CODLOCAL", "Local"},
                 {"CONTROLE", "Controle"}, {"QTDCOTADA", "Qtd.Solicitada"}, {"CODVOL", "Unidade"},
                 {"OBS", "Obs.Item"}, {"SITUACAO", "Situação"}, {"OBSERVACAO", "Obs Cabeçalho"}});
    ds.FieldByName(QStringLiteral("SITUACAO")).OnGetText = [](const db::Field& f, QString& t, bool) {
      const QString v = f.AsString().trimmed();
      t = v == QLatin1String("A") ? QStringLiteral("Aberta")
                                  : v == QLatin1String("C") ? QStringLiteral("Cancelada") : QStringLiteral("Fechada");
    };
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };

  quePlanejamento = tov("quePlanejamento", "frmConsPreEstPlanej");
  quePlanejamento->SQL = consPreEst::SQLPlanejamento(c ? c->GetEngine() : db::Engine::SQLite);
  // The planned date is an expression: its type is stated here.
  quePlanejamento->AddField(QStringLiteral("DTPROGRAMADA"), db::FieldType::DateTime);
  quePlanejamento->AddField(QStringLiteral("QTD"), db::FieldType::Float);
  quePlanejamento->AddField(QStringLiteral("NUPLANEJ"), db::FieldType::Integer);
  quePlanejamento->AddField(QStringLiteral("CODLOCAL"), db::FieldType::Integer);
  quePlanejamento->AddField(QStringLiteral("DESCRLOCAL"), db::FieldType::String, 40);
  quePlanejamento->AddField(QStringLiteral("CONTROLE"), db::FieldType::String, 20);
  quePlanejamento->AddField(QStringLiteral("VARIACAO"), db::FieldType::Integer);
  quePlanejamento->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"DTPROGRAMADA", "Data Programada"}, {"QTD", "Quantidade"}, {"NUPLANEJ", "Nro.Planejamento"},
                 {"CODLOCAL", "Local"}, {"DESCRLOCAL", "Descrição do Local"}, {"CONTROLE", "Controle"},
                 {"VARIACAO", "Variação"}});
    Formata(ds, {"QTD"}, QStringLiteral("###,###,##0.000"));
    Formata(ds, {"DTPROGRAMADA"}, QStringLiteral("dd/mm/yyyy"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  queTotalVinculado = simples("queTotalVinculado", {});
  queCN48Sint = tov("queCN48Sint", "frmConsPreEstCN48S");
  queCN48Sint->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODPARC", "Cód.Parceiro"}, {"NOMEPARC", "Nome Parceiro"}, {"QTD", "Qtd. Total"}});
    Formata(ds, {"QTD"}, QStringLiteral("###,###,##0.000"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  connect(queCN48Sint, &db::DataSet::CurrentRowChanged, this, [this] { Protegido([this] { queCN48SintAfterScroll(); }); });
  queCN48 = tov("queCN48", "frmConsPreEstCN48");
  queCN48->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"NUNOTA", "Núm.Único"}, {"DTNEG", "Dt.Negoc."}, {"NUMNOTA", "Núm.Nota"}, {"ORDEMCARGA", "Ordem Carga"},
                 {"CODTIPOPER", "Cód.TOP"}, {"DESCROPER", "Descrição TOP"}, {"QTD", "Quantidade"}});
    Formata(ds, {"QTD"}, QStringLiteral("###,###,##0.000"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  queGarantias = simples(
      "queGarantias",
      {QStringLiteral("SELECT PLA.CODPLANO, PLA.NOMEPLANO, GAR.PRECO"),
       QStringLiteral("FROM TGFGAR GAR JOIN TGFPLA PLA ON PLA.CODPLANO = GAR.CODPLANO"),
       QStringLiteral("JOIN TGFPRO PRO ON PRO.CODGAR = GAR.CODGAR"),
       QStringLiteral("WHERE PRO.CODPROD = :CODPROD AND GAR.VLRMIN <= :VALOR AND GAR.VLRMAX >= :VALOR"),
       QStringLiteral("ORDER BY 1")});
  queGarantias->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODPLANO", "Código"}, {"NOMEPLANO", "Plano"}, {"PRECO", "Preço"}});
    Formata(ds, {"PRECO"}, QStringLiteral("###,###,##0.00"));
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };

  queTGACLT = tov("queTGACLT", "ACLT");
  queTGACLT->SQL = QStringList{
      QStringLiteral("SELECT CODCLT, DESCRCLT, OBSERVACAO, ATIVO, FORMULA, CLASSIFICACAO, TIPOLAUDO, EXIGELIB, PERMCONFREJ"),
      QStringLiteral("FROM TGACLT"),
      QStringLiteral("WHERE CODGRUPOPROD = :CODGRUPOPROD OR CODPROD = :CODPROD"),
      QStringLiteral("ORDER BY CODCLT")};
  queTGACLT->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODCLT", "Código"}, {"DESCRCLT", "Descrição"}, {"OBSERVACAO", "Observação"}, {"ATIVO", "Ativo"},
                 {"FORMULA", "Fórmula"}, {"CLASSIFICACAO", "Classificação"}, {"TIPOLAUDO", "Tipo de Laudo"},
                 {"EXIGELIB", "Exige Liberação"}, {"PERMCONFREJ", "Permit Conf.Rejeitado"}});
    for (const char* n : {"ATIVO", "EXIGELIB", "PERMCONFREJ"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) {
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
        f->OnSetText = [](db::Field& c, const QString& t) { GravaSimNao(c, t); };
      }
    if (db::Field* f = ds.FindField(QStringLiteral("TIPOLAUDO"))) {
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        t = c.AsString().trimmed() == QLatin1String("I") ? QStringLiteral("Interno") : QStringLiteral("Externo");
      };
      f->OnSetText = [](db::Field& c, const QString& t) {
        c.SetAsString(t == QLatin1String("Interno") ? QStringLiteral("I") : QStringLiteral("E"));
      };
    }
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  connect(queTGACLT, &db::DataSet::CurrentRowChanged, this, [this] { Protegido([this] { AbreCaracteristicasPadrao(); }); });
  queTGACLI = tov("queTGACLI", "ACLI");
  queTGACLI->SQL = QStringList{
      QStringLiteral("SELECT CLI.CODCLC, CLC.NOMECLC, CLI.MINIMO, CLI.MAXIMO, CLI.DESCONTO, CLI.FORMULADESC, CLI.OBSERVACAO"),
      QStringLiteral("FROM TGACLI CLI LEFT JOIN TGACLC CLC ON CLC.CODCLC = CLI.CODCLC"),
      QStringLiteral("WHERE CLI.CODCLT = :CODCLT"),
      QStringLiteral("ORDER BY CLI.CODCLC")};
  queTGACLI->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODCLC", "Cód. Característica"}, {"NOMECLC", "Característica"}, {"MINIMO", "Mínimo"},
                 {"MAXIMO", "Máximo"}, {"DESCONTO", "Desconto"}, {"FORMULADESC", "Fórmula Desconto"},
                 {"OBSERVACAO", "Observação"}});
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };

  queHomePage = simples("queHomePage", {QStringLiteral("SELECT HOMEPAGE FROM TGFPRO WHERE CODPROD = :CODPROD")});
  queUsu = simples("queUsu", {QStringLiteral("SELECT CODEMP FROM TSIUSU WHERE CODUSU = :CODUSU")});
  queGrupo = simples("queGrupo", {QStringLiteral("SELECT DESCRGRUPOPROD, CODGRUPOPROD FROM TGFGRU"),
                                  QStringLiteral("ORDER BY DESCRGRUPOPROD")});
  queTabelas = simples("queTabelas", {QStringLiteral("SELECT CODTAB, NOMETAB FROM TGFNTA WHERE ATIVO = 'S'"),
                                      QStringLiteral("ORDER BY CODTAB")});

  RxProdEsc = new db::MemoryTable(this);
  RxProdEsc->setObjectName(QStringLiteral("RxProdEsc"));
  for (const auto& [nome, tipo, tamanho] : std::initializer_list<std::tuple<const char*, db::FieldType, int>>{
           {"CODPROD", db::FieldType::Integer, 0}, {"DESCRPROD", db::FieldType::String, 40},
           {"REFFORN", db::FieldType::String, 20}, {"CODVOL", db::FieldType::String, 2},
           {"CODLOCAL", db::FieldType::Integer, 0}, {"CONTROLE", db::FieldType::String, 11},
           {"QTD", db::FieldType::Float, 0},       {"PRECO", db::FieldType::Float, 0},
           {"VALOR", db::FieldType::Float, 0}})
    RxProdEsc->AddField(QLatin1String(nome), tipo, tamanho);
  RxProdEsc->AddCalcField(QStringLiteral("PRECOTOTAL"), db::FieldType::Float);
  RxProdEsc->AddCalcField(QStringLiteral("VALORTOTAL"), db::FieldType::Float);
  RxProdEsc->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODPROD", "Código"}, {"DESCRPROD", "Descrição"}, {"REFFORN", "Ref.Fornec."}, {"CODVOL", "Unidade"},
                 {"QTD", "Qtde"}, {"PRECO", "Preço"}, {"VALOR", "Valor"}, {"PRECOTOTAL", "Qtde * Preço"},
                 {"VALORTOTAL", "Qtde * Valor"}});
    Esconde(ds, {"CODLOCAL", "CONTROLE"});
    for (const char* n : {"CODPROD", "DESCRPROD", "REFFORN", "CODVOL", "PRECO"})
      ds.FieldByName(QLatin1String(n)).ReadOnly = true;
    Formata(ds, {"QTD"}, QStringLiteral("#,##0.0000"));
    Formata(ds, {"PRECO", "VALOR", "PRECOTOTAL", "VALORTOTAL"}, QStringLiteral("#,##0.00"));
  };
  RxProdEsc->OnCalcFields = [](db::DataSet& ds) {
    const Decimal qtd = Dec(ds, "QTD");
    ds.FieldByName(QStringLiteral("PRECOTOTAL")).SetValue((qtd * Dec(ds, "PRECO")).Valor());
    ds.FieldByName(QStringLiteral("VALORTOTAL")).SetValue((qtd * Dec(ds, "VALOR")).Valor());
  };
  auto totais = [this](db::DataSet&) { RxProdEscAtualiza(); };
  RxProdEsc->AfterOpen = totais;
  RxProdEsc->AfterPost = totais;
  RxProdEsc->AfterDelete = totais;
}

// ---- which details are open ------------------------------------------------------------

int TfrmConsPreEst::ProdutoDetalhe() const {
  if (pagProd && pagProd->currentWidget() == tabProdAlt) {
    if (!queTGFPAL->Active() || queTGFPAL->IsEmpty()) return 0;
    return static_cast<int>(queTGFPAL->FieldByName(QStringLiteral("CODPROD")).AsInteger());
  }
  return ProdutoAtual();
}

void TfrmConsPreEst::FechaDetalhes() {
  for (db::DataSet* d : std::initializer_list<db::DataSet*>{quePreco, quePrecoLocCont, quePrecoVolAlt, queTGFDPQ,
                                                              queEstoque, queVolAlt, queTGFPAL, queHomePage, queReserva,
                                                              quePedCompraPend, queAutor, quePerfil, queConf, queSerie,
                                                              queSerie2, queNotaConsig, queCotacoes, quePlanejamento, queCN48Sint, queCN48, queTGACLT,
                                                              queTGACLI, queOtica})
    d->Close();
  produtoDetalhe_ = -1;
}

void TfrmConsPreEst::AtualizaDetalhes() {
  if (!detalhesLigados_ || suspendeDetalhes_ || criando_) return;
  ++aberturasDetalhe_;
  QWidget* aba = pagProd->currentWidget();
  FechaDetalhes();
  if (!queProduto->Active() || queProduto->IsEmpty()) return;
  produtoDetalhe_ = ProdutoAtual();
  if (aba == tabPrecos) {
    AbrePrecos();
    AbreEstoque();
  } else if (aba == tabVolAlt) {
    AbreVolAlt();
    AbreEstoque();
  } else if (aba == tabProdAlt) {
    AbreProdAlt();
  } else if (aba == tabCaracteristicas) {
    AbreCaracteristicas();
  } else if (aba == tabHomePage) {
    AbreHomePage();
  } else if (aba == tabReservas || aba == tabPendentes) {
    // The pending entries show the stock's available total beside the
    // consignments.
    if (aba == tabPendentes) AbreEstoque();
    AbrePendencias();
  } else if (aba == tabImagem) {
    AbreImagem();
  } else if (aba == tabSerie) {
    AtualizaSeries();
  } else if (aba == tabCotacoes) {
    btnAplicarCotClick();
  } else if (aba == tabClassificacao) {
    AbreClassificacao();
  } else if (aba == tabPlanejamento) {
    AbrePlanejamento();
  } else if (aba == tabCN48) {
    AtualizaCN48();
  } else if (aba == tabOtica) {
    queOtica->ParamByName(QStringLiteral("CODPROD")).SetValue(produtoDetalhe_);
    queOtica->Open();
    AbreEstoque();
  }
  if (labEstOri && dmProd && produtoDetalhe_ > 0)
    labEstOri->setText(QStringLiteral("Estoque na Unidade: ") + dmProd->CodVol(produtoDetalhe_));
}

void TfrmConsPreEst::pagProdChange() {
  // The price and stock panel goes with the alternative products while that
  // tab is shown.
  QWidget* aba = pagProd->currentWidget();
  QWidget* destino = aba == tabProdAlt ? tabProdAlt : tabPrecos;
  if (pnlPrecoEstoque->parentWidget() != destino) {
    pnlPrecoEstoque->setParent(destino);
    destino->layout()->addWidget(pnlPrecoEstoque);
    pnlPrecoEstoque->show();
  }
  // The optics page holds the stock panel while it is shown.
  if (tabOtica) {
    QWidget* estoque = aba == tabOtica ? pnlOticaEstoque : pnlPrecoEstoque;
    if (pnlEstoque->parentWidget() != estoque) {
      if (auto* divisor = qobject_cast<QSplitter*>(estoque)) {
        divisor->insertWidget(1, pnlEstoque);
      } else {
        pnlEstoque->setParent(estoque);
        estoque->layout()->addWidget(pnlEstoque);
      }
      pnlEstoque->show();
    }
  }
  AtualizaDetalhes();
}

// ---- prices ------------------------------------------------------------------------------

double TfrmConsPreEst::PrecoDe(int codProd, int nuTab, int codTab, int codLocal, const QString& controle) {
  TDmEst& est = RegistroDmEst::Instancia();
  if (codTab != 0) return est.ObtemPreco(nuTab, codProd, controle, hoje_, codLocal);
  return est.PrecoTabelaPadrao(codProd, codLocal, QString(), controle, hoje_);
}

QList<consPreEst::TRegraDesconto> TfrmConsPreEst::RegrasDesconto(int codProd) {
  if (const auto it = regras_.constFind(codProd); it != regras_.cend()) return it.value();
  QList<consPreEst::TRegraDesconto> regras;
  queTabDesc->Close();
  queTabDesc->ParamByName(QStringLiteral("HOJE")).SetValue(os::ToQDateTime(hoje_));
  queTabDesc->ParamByName(QStringLiteral("HOJE")).DataType = db::FieldType::Date;
  queTabDesc->ParamByName(QStringLiteral("CODPROD")).SetValue(codProd);
  queTabDesc->Open();
  for (queTabDesc->First(); !queTabDesc->Eof(); queTabDesc->Next()) {
    consPreEst::TRegraDesconto r;
    const db::Field& tab = queTabDesc->FieldByName(QStringLiteral("CODTAB"));
    if (!tab.IsNull()) r.CodTab = static_cast<int>(tab.AsInteger());
    r.NuPromocao = static_cast<int>(queTabDesc->FieldByName(QStringLiteral("NUPROMOCAO")).AsInteger());
    r.VlrDesc = Dec(*queTabDesc, "VLRDESC");
    r.Percentual = Dec(*queTabDesc, "PERCENTUAL");
    r.VlrVenda = Dec(*queTabDesc, "VLRVENDA");
    r.PorQuantidade = queTabDesc->FieldByName(QStringLiteral("TEMPORQTD")).AsString() == QLatin1String("S");
    regras << r;
  }
  queTabDesc->Close();
  regras_.insert(codProd, regras);
  return regras;
}

consPreEst::TPromocaoProduto TfrmConsPreEst::PromocaoProduto(int codProd) {
  consPreEst::TPromocaoProduto p;
  if (!popExibirPrecoPromo->isChecked() || codProd == 0 || !dmDesconto_) return p;
  if (!vordaline_) {
    double perc = 0, vlr = 0, venda = 0;
    dmDesconto_->DescontoConsultaPreco(0, codProd, true, false, 0, codEmpUsu_, hoje_, perc, vlr, venda);
    p.Perc = num::Decimal::De(perc).Arredonda(4);
    p.Valor = num::Decimal::De(vlr).Arredonda(4);
    p.VlrVenda = num::Decimal::De(venda).Arredonda(4);
    return p;
  }
  // The promotion of the product applies to the user's companies, and some
  // available stock row of the product is on promotion.
  const consPreEst::TEmpresasUsuario usuario = consPreEst::EmpresasUsuario(codEmpUsu_);
  const QString empresas = dmProd->EmpresasPromocao(codProd);
  if (!consPreEst::PromocaoDoUsuario(empresas, usuario)) return p;
  const QString locais = dmProd->LocaisPromocao(codProd);
  db::Query linhas(nullptr, &DmTSI().dba);
  linhas.SQL = QStringList{QStringLiteral("SELECT CODEMP, CODLOCAL FROM TGFEST WHERE CODPROD = :CODPROD AND ATIVO = 'S'"),
                           QStringLiteral("AND ESTOQUE - RESERVADO - COALESCE(WMSBLOQUEADO, 0) > 0")};
  linhas.ParamByName(QStringLiteral("CODPROD")).SetValue(codProd);
  linhas.Open();
  bool algum = false;
  for (linhas.First(); !algum && !linhas.Eof(); linhas.Next())
    algum = consPreEst::EstoqueEmPromocao(empresas, locais, static_cast<int>(linhas.Fields(0).AsInteger()),
                                          static_cast<int>(linhas.Fields(1).AsInteger()), usuario);
  if (!algum) return p;
  p.Perc = num::Decimal::De(dmProd->PercPromocao(codProd)).Arredonda(4);
  p.Valor = num::Decimal::De(dmProd->VlrDescPromocao(codProd)).Arredonda(4);
  return p;
}

void TfrmConsPreEst::queProdutoCalcFields(db::DataSet& ds) {
  const int cod = static_cast<int>(ds.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  const consPreEst::TPromocaoProduto p = PromocaoProduto(cod);
  ds.FieldByName(QStringLiteral("PROMOPERC")).SetValue(p.Perc.Valor());
  ds.FieldByName(QStringLiteral("PROMOVALOR")).SetValue(p.Valor.Valor());
  ds.FieldByName(QStringLiteral("PROMOVLRVENDA")).SetValue(p.VlrVenda.Valor());
  ds.FieldByName(QStringLiteral("EmPromocao")).SetValue(p.Algum());
}

void TfrmConsPreEst::MontaPrecoLocCont() {
  // The statement follows the keys of prices per location and per batch.
  if (precoPorLoc_ && precoPorCont_)
    quePrecoLocCont->SQL = QStringList{QStringLiteral("SELECT DISTINCT E.CODLOCAL, L.DESCRLOCAL, E.CONTROLE, E.CODPROD"),
                                       QStringLiteral("FROM TGFEXC E, TGFLOC L"),
                                       QStringLiteral("WHERE E.CODPROD = :CODPROD"),
                                       QStringLiteral("AND E.CODLOCAL = L.CODLOCAL"),
                                       QStringLiteral("ORDER BY L.DESCRLOCAL, E.CONTROLE")};
  else if (precoPorCont_)
    quePrecoLocCont->SQL = QStringList{QStringLiteral("SELECT DISTINCT E.CONTROLE, E.CODPROD"),
                                       QStringLiteral("FROM TGFEXC E"),
                                       QStringLiteral("WHERE E.CODPROD = :CODPROD"),
                                       QStringLiteral("ORDER BY E.CONTROLE")};
  else
    quePrecoLocCont->SQL = QStringList{QStringLiteral("SELECT DISTINCT E.CODLOCAL, L.DESCRLOCAL, E.CODPROD "),
                                       QStringLiteral("FROM TGFEXC E, TGFLOC L"),
                                       QStringLiteral("WHERE E.CODPROD = :CODPROD"),
                                       QStringLiteral("AND E.CODLOCAL = L.CODLOCAL"),
                                       QStringLiteral("ORDER BY L.DESCRLOCAL")};
  griPrecoLocCont->setVisible(precoPorLoc_ || precoPorCont_);
}

void TfrmConsPreEst::AbrePrecos() {
  quePrecoLocCont->Close();
  const int prod = ProdutoDetalhe();
  if (prod != 0 && (precoPorLoc_ || precoPorCont_)) {
    suspendeDetalhes_ = true;
    quePrecoLocCont->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
    quePrecoLocCont->Open();
    suspendeDetalhes_ = false;
  }
  AbrePrecosTabela();
}

void TfrmConsPreEst::griPrecoTitleButtonClick(const QString& campo) {
  const db::Field* f = quePreco->FindField(campo);
  if (!f || f->IsCalculated()) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  Ascendente = OrdemPreco.compare(campo, Qt::CaseInsensitive) == 0 ? !Ascendente : true;
  OrdemPreco = campo;
  if (quePreco->Active()) AbrePrecosTabela();
}

void TfrmConsPreEst::AbrePrecosTabela() {
  quePreco->Close();
  // The table list ordered by the chosen column.
  const QString termo = OrdemPreco == QLatin1String("NOMETAB") ? QStringLiteral("NTA.NOMETAB")
                                                                : QStringLiteral("T1.") + OrdemPreco;
  quePreco->SQL.last() = QStringLiteral("ORDER BY ") + termo + (Ascendente ? QString() : QStringLiteral(" Desc"));
  const int prod = ProdutoDetalhe();
  if (prod == 0) return;
  quePreco->ParamByName(QStringLiteral("CODINI")).SetValue(tabIni_);
  quePreco->ParamByName(QStringLiteral("CODFIM")).SetValue(tabFim_);
  quePreco->ParamByName(QStringLiteral("HOJE")).SetValue(os::ToQDateTime(hoje_));
  quePreco->ParamByName(QStringLiteral("HOJE")).DataType = db::FieldType::Date;
  quePreco->Open();
  ExibeDescontoQuantidade();
  AtualizaGarantias();
}

void TfrmConsPreEst::quePrecoCalcFields(db::DataSet& ds) {
  using frmConsPreEstDetalhes::Valor;
  const int prod = ProdutoDetalhe();
  if (prod == 0) return;
  const int codTab = static_cast<int>(ds.FieldByName(QStringLiteral("CODTAB")).AsInteger());
  const int nuTab = static_cast<int>(ds.FieldByName(QStringLiteral("NUTAB")).AsInteger());
  // The location and batch of the price list when prices are kept so.
  int local = 0;
  QString controle = QStringLiteral(" ");
  if (quePrecoLocCont->Active() && !quePrecoLocCont->IsEmpty()) {
    if (precoPorLoc_) local = static_cast<int>(quePrecoLocCont->FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
    if (precoPorCont_) controle = quePrecoLocCont->FieldByName(QStringLiteral("CONTROLE")).AsString();
  }
  const num::Decimal preco = num::Decimal::De(PrecoDe(prod, nuTab, codTab, local, controle)).Arredonda(4);
  ds.FieldByName(QStringLiteral("CODPROD")).SetValue(prod);
  Valor(ds, "PRECO", preco);
  Valor(ds, "PrecoDesc", preco * Desconto.Fator);
  // The price in the product's currency, on the list (not for an
  // alternative product).
  if (pagProd->currentWidget() != tabProdAlt && queProduto->Active() && !queProduto->IsEmpty()) {
    const int moeda = static_cast<int>(queProduto->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
    if (moeda != 0) {
      double cotacao = 0;
      const double convertido = DmEst().ConverteMoeda(moeda, cotacao, preco.Valor(), hoje_);
      Valor(ds, "PrecoMoeda", num::Decimal::De(convertido).Arredonda(4));
      Valor(ds, "ValorMoeda", num::Decimal::De(cotacao));
    }
  }
  ds.FieldByName(QStringLiteral("NUPROMOCAO")).SetValue(0);
  if (!popExibirPrecoPromo->isChecked() || preco.Zero()) return;
  if (!vordaline_) {
    const consPreEst::TPromocaoPreco r =
        consPreEst::PromocaoTabela(preco, codTab, RegrasDesconto(prod), PromocaoProduto(prod));
    Valor(ds, "PROMOCAO", r.Promocao);
    ds.FieldByName(QStringLiteral("NUPROMOCAO")).SetValue(r.NuPromocao);
    return;
  }
  if (dmProd && dmProd->EmPromocao(prod)) {
    Valor(ds, "PROMOCAO",
          consPreEst::PromocaoPorTipo(dmProd->TipoPromocao(prod), dmProd->DecVlr(prod), preco,
                                      num::Decimal::De(dmProd->PercPromocao(prod)),
                                      num::Decimal::De(dmProd->VlrDescPromocao(prod)),
                                      num::Decimal::De(dmProd->PrecoPromocao(prod))));
  }
  int localPromocao = 0;
  ds.FieldByName(QStringLiteral("NUPROMOCAO")).SetValue(
      dmDesconto_ ? dmDesconto_->PromocaoAplicavel(0, prod, 0, true, localPromocao, codEmpUsu_, hoje_) : 0);
}

void TfrmConsPreEst::ExibeDescontoQuantidade() {
  queTGFDPQ->Close();
  bool mostra = false;
  if (quePreco->Active() && !quePreco->IsEmpty()) {
    const qint64 nu = quePreco->FieldByName(QStringLiteral("NUPROMOCAO")).AsInteger();
    if (nu >= 1 && DmTSIExiste()) {
      const QVariant usa = DmTSI().dba.SelectValue(
          QStringLiteral("SELECT USADESCQTD FROM TGFDES WHERE NUPROMOCAO = :NU"), {{QStringLiteral("NU"), {nu}}});
      mostra = usa.toString() == QLatin1String("S");
      if (mostra) {
        queTGFDPQ->ParamByName(QStringLiteral("NUPROMOCAO")).SetValue(nu);
        queTGFDPQ->Open();
      }
    }
  }
  pnlDescQtd->setVisible(mostra);
}

void TfrmConsPreEst::queTGFDPQCalcFields(db::DataSet& ds) {
  using frmConsPreEstDetalhes::Valor;
  if (!quePreco->Active() || quePreco->IsEmpty()) return;
  const num::Decimal preco = Dec(*quePreco, "PRECO");
  const int codTab = static_cast<int>(quePreco->FieldByName(QStringLiteral("CODTAB")).AsInteger());
  const QList<consPreEst::TRegraDesconto> regras = vordaline_ ? QList<consPreEst::TRegraDesconto>()
                                                              : RegrasDesconto(ProdutoDetalhe());
  bool daTabela = regras.isEmpty();
  for (const auto& r : regras) daTabela = daTabela || !r.CodTab || *r.CodTab == codTab;
  if (!daTabela) {
    ds.FieldByName(QStringLiteral("VLRDESC")).Clear();
    Valor(ds, "PRECO", preco);
    return;
  }
  const consPreEst::TPassoDesconto p = consPreEst::PassoDesconto(Dec(ds, "PERCDESC"), preco);
  Valor(ds, "VLRDESC", p.VlrDesc);
  Valor(ds, "PRECO", p.Preco);
}

void TfrmConsPreEst::quePrecoVolAltCalcFields(db::DataSet& ds) {
  using frmConsPreEstDetalhes::Valor;
  if (!quePreco->Active() || quePreco->IsEmpty()) return;
  const unidades::TUnidadeAlternativa u{Dec(ds, "QUANTIDADE"), ds.FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString(),
                                        Dec(ds, "MULTIPVLR")};
  Valor(ds, "PRECO", unidades::PrecoNaUnidade(Dec(*quePreco, "PRECO"), u));
}

void TfrmConsPreEst::pesTabelaChange() {
  bool ok = false;
  const int ini = pesTabela->text().trimmed().toInt(&ok);
  tabIni_ = ok ? ini : 0;
  const int fim = pesTabelaFim->text().trimmed().toInt(&ok);
  tabFim_ = ok ? fim : 30000;
  if (quePreco->Active()) AbrePrecosTabela();
}

void TfrmConsPreEst::ediDescExit() {
  const QString texto = ediDesc->text().trimmed();
  Desconto = consPreEst::DescontoDigitado(texto);
  if (Desconto.Percentual.Zero() && !texto.isEmpty()) ediDesc->setText(QStringLiteral("0"));
  if (quePreco->Active()) AbrePrecosTabela();
}

void TfrmConsPreEst::popExibirPrecoPromoClick() {
  regras_.clear();
  if (queProduto->Active()) {
    suspendeDetalhes_ = true;
    const int atual = ProdutoAtual();
    queProduto->Close();
    queProduto->Open();
    if (atual) queProduto->Locate(QStringLiteral("CODPROD"), {atual});
    suspendeDetalhes_ = false;
    AtualizaDetalhes();
  }
}

void TfrmConsPreEst::popExibirPrecoVolAltClick() {
  const bool v = popExibirPrecoVolAlt->isChecked();
  pnlPrecoVolAlt->setVisible(v);
  popPrecoUnidAlt->setEnabled(true);
  quePrecoVolAlt->Close();
  if (v && quePreco->Active() && !quePreco->IsEmpty()) {
    quePrecoVolAlt->ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoDetalhe());
    quePrecoVolAlt->Open();
  }
}

// ---- stock -------------------------------------------------------------------------------

consPreEst::TAgrupamentoEstoque TfrmConsPreEst::Agrupamento() const {
  consPreEst::TAgrupamentoEstoque a;
  a.EmpresaSoma = popEstSoma->isChecked();
  a.Empresa = popEstEmp->isChecked();
  a.Local = popEstLocal->isChecked() && utilizaLocal_;
  a.Controle = popEstControle->isChecked() && utilizaControle_;
  a.Parceiro = popEstParc->isChecked();
  a.MaiorZero = popEstMaior->isChecked();
  a.TotalMaiorZero = popEstTotMaior->isChecked();
  return a;
}

void TfrmConsPreEst::AbreEstoque() {
  queEstoque->Close();
  marcas_.clear();
  const int prod = ProdutoDetalhe();
  if (!popExibeEstoque->isChecked() || prod == 0) return;
  const QStringList filtros = filtroEstoque_ ? filtroEstoque_->Condicoes() : QStringList();
  const consPreEst::TSQLEstoque estoque = consPreEst::SQLEstoque(Agrupamento(), filtros, OrdemEstoque, AscEstoque);
  queEstoque->SQL = estoque.Linhas;
  const qsizetype linhasAntes = queEstoque->SQL.size();
  prodInNatura_ = 0;
  usoProd_ = vinculados_ && dmProd ? dmProd->UsoProd(prod) : QString();
  if (habFlv_) {
    queEstInNatura->Close();
    queEstInNatura->SQL = QStringList{QStringLiteral("SELECT CODPRODINNATURA FROM TGFPRO WHERE CODPROD = :CODPROD")};
    queEstInNatura->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
    queEstInNatura->Open();
    prodInNatura_ = queEstInNatura->IsEmpty() ? 0 : static_cast<int>(queEstInNatura->Fields(0).AsInteger());
    queEstInNatura->Close();
  }
  // The stock's user-defined columns, as "EST" + column.
  if (DmTSIExiste() && DmTSI().dba.Connected() && DmCamposAdicionais().TemCamposAdicionais(QStringLiteral("TGFEST")))
    DmCamposAdicionais().AdicionaCampos(QStringLiteral("TGFEST"), QStringLiteral("EST"), nullptr, *queEstoque);
  // The module options' conditions (location mode, lens batches) with
  // their values, after the user-defined columns.
  consPreEst::Parametros opcoes;
  AplicaOpcoesEstoque(opcoes, estoque.ColunasEmOrdem, static_cast<int>(queEstoque->SQL.size() - linhasAntes));
  queEstoque->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  queEstoque->ParamByName(QStringLiteral("EMPINI")).SetValue(empIni_);
  queEstoque->ParamByName(QStringLiteral("EMPFIM")).SetValue(empFim_);
  if (filtroEstoque_) consPreEst::Vincula(*queEstoque, filtroEstoque_->ParametrosCondicoes());
  consPreEst::Vincula(*queEstoque, opcoes);
  queEstoque->Open();
  LigaMarcas();
}

void TfrmConsPreEst::queEstoqueAfterOpen() {
  using num::Decimal;
  Decimal est, res, blq;
  if (queEstoque->Active()) {
    const int linha = queEstoque->CurrentRow();
    queEstoque->DisableControls();
    for (queEstoque->First(); !queEstoque->Eof(); queEstoque->Next()) {
      est += Dec(*queEstoque, "ESTOQUE");
      res += Dec(*queEstoque, "RESERVADO");
      blq += Dec(*queEstoque, "WMSBLOQUEADO");
    }
    queEstoque->First();
    for (int i = 0; i < linha; ++i) queEstoque->Next();
    queEstoque->EnableControls();
  }
  const Decimal disp = consPreEst::Disponivel(est, res, blq);
  dispTotal_ = disp;
  const QStringList textos{est.TextoRegional(3), res.TextoRegional(3), blq.TextoRegional(3), disp.TextoRegional(3)};
  const QList<QLabel*> a{labTotEstoque, labTotReservado, labTotBloqueado, labTotDisponivel};
  const QList<QLabel*> b{labTotEstUA, labTotResUA, labTotBlqUA, labTotDispUA};
  for (int i = 0; i < 4; ++i) {
    a[i]->setText(textos[i]);
    b[i]->setText(textos[i]);
  }
}

void TfrmConsPreEst::queEstoqueCalcFields(db::DataSet& ds) {
  using frmConsPreEstDetalhes::Valor;
  // A row on promotion (promotions by company and location).
  bool promocao = false;
  const int prod = ProdutoDetalhe();
  if (vordaline_ && prod && dmProd && Dec(ds, "DISPONIVEL") > num::Decimal()) {
    const db::Field* emp = ds.FindField(QStringLiteral("CODEMP"));
    const db::Field* loc = ds.FindField(QStringLiteral("CODLOCAL"));
    promocao = consPreEst::EstoqueEmPromocao(dmProd->EmpresasPromocao(prod), dmProd->LocaisPromocao(prod),
                                             emp ? static_cast<int>(emp->AsInteger()) : 0,
                                             loc ? static_cast<int>(loc->AsInteger()) : 0,
                                             consPreEst::EmpresasUsuario(codEmpUsu_));
  }
  ds.FieldByName(QStringLiteral("EmPromocao")).SetValue(promocao);
  if (const db::Field* val = ds.FindField(QStringLiteral("DTVAL")); val && !val->IsNull() && loteDtVal_)
    ds.FieldByName(QStringLiteral("QTDDIAS"))
        .SetValue(consPreEst::DiasParaVencimento(os::ToQDateTime(hoje_).date(), os::ToQDateTime(val->AsDateTime()).date()));
  if (habFlv_) Valor(ds, "EstMaisInNatura", Dec(ds, "DISPONIVEL") + EstoqueInNatura(ds));
  if (vinculados_) Valor(ds, "DispMenosVinculado", Dec(ds, "DISPONIVEL") - TotalVinculado(ds));
  // The weight of the gallons a batch names; any failure leaves it empty.
  if (caixas_) {
    try {
      const num::Decimal peso = PesoGaloes(ds);
      if (peso != num::Decimal()) Valor(ds, "PESOGALAO", peso);
    } catch (const std::exception&) {
    }
  }
  if (ExibeReentrega()) {
    const auto [faturada, reentrega] = QuantidadesReentrega(ds);
    Valor(ds, "QtdFaturada", faturada);
    Valor(ds, "QtdReentrega", reentrega);
    Valor(ds, "TotalInterno", Dec(ds, "ESTOQUE") + faturada + reentrega);
  }
  if (!sementes_ || !ds.FindField(QStringLiteral("PERCPUREZA"))) return;
  const num::Decimal est = Dec(ds, "ESTOQUE"), pureza = Dec(ds, "PERCPUREZA");
  const num::Decimal vc = pureza * Dec(ds, "PERCGERMIN") / num::Decimal::Inteiro(100);
  Valor(ds, "QTDPONTOS", est * pureza);
  Valor(ds, "VC", vc);
  Valor(ds, "QTDPONTOSVC", vc * est);
}

num::Decimal TfrmConsPreEst::EstoqueInNatura(const db::DataSet& ds) {
  if (prodInNatura_ == 0) return {};
  // The row's company always; location and partner when the grouping shows
  // them (0 = any), the batch exactly (one blank when not shown), the kind
  // of the row.
  QStringList sql{QStringLiteral("SELECT SUM(ESTOQUE) AS ESTOQUE FROM TGFEST"),
                  QStringLiteral("WHERE CODPROD = :CODPROD AND ATIVO = 'S' AND CODEMP = :CODEMP"),
                  QStringLiteral("  AND CONTROLE = :CONTROLE AND TIPO = :TIPO")};
  const db::Field* local = ds.FindField(QStringLiteral("CODLOCAL"));
  const db::Field* parc = ds.FindField(QStringLiteral("CODPARC"));
  const db::Field* ctrl = ds.FindField(QStringLiteral("CONTROLE"));
  const qint64 codLocal = local ? local->AsInteger() : 0, codParc = parc ? parc->AsInteger() : 0;
  if (codLocal != 0) sql << QStringLiteral("  AND CODLOCAL = :CODLOCAL");
  if (codParc != 0) sql << QStringLiteral("  AND CODPARC = :CODPARC");
  queEstInNatura->Close();
  queEstInNatura->SQL = sql;
  queEstInNatura->ParamByName(QStringLiteral("CODPROD")).SetValue(prodInNatura_);
  queEstInNatura->ParamByName(QStringLiteral("CODEMP")).SetValue(ds.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  const QString controle = ctrl ? ctrl->AsString() : QString();
  queEstInNatura->ParamByName(QStringLiteral("CONTROLE")).SetValue(controle.isEmpty() ? QStringLiteral(" ") : controle);
  const db::Field* tipo = ds.FindField(QStringLiteral("TIPO"));
  queEstInNatura->ParamByName(QStringLiteral("TIPO"))
      .SetValue(tipo && tipo->AsString() == QLatin1String("Terceiros") ? QStringLiteral("T") : QStringLiteral("P"));
  if (codLocal != 0) queEstInNatura->ParamByName(QStringLiteral("CODLOCAL")).SetValue(codLocal);
  if (codParc != 0) queEstInNatura->ParamByName(QStringLiteral("CODPARC")).SetValue(codParc);
  queEstInNatura->Open();
  const num::Decimal total = queEstInNatura->IsEmpty() ? num::Decimal() : Dec(queEstInNatura->Fields(0));
  queEstInNatura->Close();
  return total;
}

num::Decimal TfrmConsPreEst::TotalVinculado(const db::DataSet& ds) {
  // Products of use "I" in the company's own stock only.
  const db::Field* poder = ds.FindField(QStringLiteral("PODER"));
  if (usoProd_ != QLatin1String("I") || (poder && poder->AsString() != QStringLiteral("Próprio"))) return {};
  const db::Field* emp = ds.FindField(QStringLiteral("CODEMP"));
  const db::Field* local = ds.FindField(QStringLiteral("CODLOCAL"));
  const db::Field* ctrl = ds.FindField(QStringLiteral("CONTROLE"));
  queTotalVinculado->Close();
  queTotalVinculado->SQL = consPreEst::SQLTotalVinculado(emp, local, ctrl);
  queTotalVinculado->ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoDetalhe());
  if (emp) queTotalVinculado->ParamByName(QStringLiteral("CODEMP")).SetValue(emp->AsInteger());
  if (local) queTotalVinculado->ParamByName(QStringLiteral("CODLOCAL")).SetValue(local->AsInteger());
  if (ctrl)
    queTotalVinculado->ParamByName(QStringLiteral("CONTROLE"))
        .SetValue(ctrl->AsString().isEmpty() ? QStringLiteral(" ") : ctrl->AsString());
  queTotalVinculado->Open();
  const num::Decimal total = num::Decimal::Inteiro(queTotalVinculado->Fields(0).AsInteger());
  queTotalVinculado->Close();
  return total;
}

bool TfrmConsPreEst::ExibeReentrega() const { return usaReentrega_ && popApresentarReentrega->isChecked(); }

std::pair<num::Decimal, num::Decimal> TfrmConsPreEst::QuantidadesReentrega(const db::DataSet& ds) {
  // Confirmed notes of the redelivery TOPs (TOP 0 when none is set) with no
  // load order or on an open one of the company's load-order company: the
  // quantity moved counts as invoiced without a previous load order and as
  // redelivery with one.
  const QList<qint64> tops = topsReentrega_.isEmpty() ? QList<qint64>{0} : topsReentrega_;
  QStringList nomes;
  for (int i = 0; i < tops.size(); ++i) nomes << QStringLiteral(":TOP%1").arg(i);
  QStringList sql{
      QStringLiteral("SELECT SUM(CASE WHEN COALESCE(CAB.ORDEMCARGAANT, 0) = 0 THEN ITE.QTDNEG * ITE.ATUALESTOQUE ELSE 0 END) AS QTDFATURADA,"),
      QStringLiteral("  SUM(CASE WHEN COALESCE(CAB.ORDEMCARGAANT, 0) <> 0 THEN ITE.QTDNEG * ITE.ATUALESTOQUE ELSE 0 END) AS QTDREENTREGA"),
      QStringLiteral("FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"),
      QStringLiteral("WHERE CAB.STATUSNOTA = 'L' AND CAB.DTNEG >= :DTNEG AND CAB.NUNOTA >= :INICIOCONTEST"),
      QStringLiteral("  AND CAB.CODTIPOPER IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')'),
      QStringLiteral("  AND ITE.CODPROD = :CODPROD AND ITE.SEQUENCIA > 0 AND ITE.CONTROLE = :CONTROLE"),
      QStringLiteral("  AND (COALESCE(CAB.ORDEMCARGA, 0) = 0 OR EXISTS (SELECT 1 FROM TGFORD ORD"),
      QStringLiteral("    WHERE ORD.ORDEMCARGA = CAB.ORDEMCARGA AND ORD.SITUACAO = 'A' AND ORD.HORASAIDA IS NULL"),
      QStringLiteral("      AND ORD.CODEMP = COALESCE((SELECT NULLIF(EMP.CODEMPOC, 0) FROM TGFEMP EMP"),
      QStringLiteral("                                 WHERE EMP.CODEMP = CAB.CODEMP), CAB.CODEMP)))")};
  const db::Field* emp = ds.FindField(QStringLiteral("CODEMP"));
  const db::Field* local = ds.FindField(QStringLiteral("CODLOCAL"));
  const db::Field* parc = ds.FindField(QStringLiteral("CODPARC"));
  const db::Field* ctrl = ds.FindField(QStringLiteral("CONTROLE"));
  const qint64 codEmp = emp ? emp->AsInteger() : 0, codLocal = local ? local->AsInteger() : 0,
               codParc = parc ? parc->AsInteger() : 0;
  if (codEmp != 0) sql << QStringLiteral("  AND CAB.CODEMP = :CODEMP");
  if (codParc != 0) sql << QStringLiteral("  AND CAB.CODPARC = :CODPARC");
  if (codLocal != 0) sql << QStringLiteral("  AND ITE.CODLOCALORIG = :CODLOCAL");
  queReentrega->Close();
  queReentrega->SQL = sql;
  queReentrega->ParamByName(QStringLiteral("DTNEG")).SetValue(os::ToQDateTime(dataReentrega_));
  queReentrega->ParamByName(QStringLiteral("DTNEG")).DataType = db::FieldType::Date;
  queReentrega->ParamByName(QStringLiteral("INICIOCONTEST")).SetValue(inicioContEst_);
  for (int i = 0; i < tops.size(); ++i) queReentrega->ParamByName(QStringLiteral("TOP%1").arg(i)).SetValue(tops[i]);
  queReentrega->ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoDetalhe());
  const QString controle = ctrl ? ctrl->AsString() : QString();
  queReentrega->ParamByName(QStringLiteral("CONTROLE")).SetValue(controle.isEmpty() ? QStringLiteral(" ") : controle);
  if (codEmp != 0) queReentrega->ParamByName(QStringLiteral("CODEMP")).SetValue(codEmp);
  if (codParc != 0) queReentrega->ParamByName(QStringLiteral("CODPARC")).SetValue(codParc);
  if (codLocal != 0) queReentrega->ParamByName(QStringLiteral("CODLOCAL")).SetValue(codLocal);
  queReentrega->Open();
  std::pair<num::Decimal, num::Decimal> r;
  if (!queReentrega->IsEmpty()) r = {Dec(queReentrega->Fields(0)), Dec(queReentrega->Fields(1))};
  queReentrega->Close();
  return r;
}

void TfrmConsPreEst::griEstoqueRowChanged() {
  // The batch's attributes in the hint, for products controlled by batch.
  QString hint;
  const int prod = ProdutoDetalhe();
  const db::Field* ctrl = queEstoque->Active() && !queEstoque->IsEmpty() ? queEstoque->FindField(QStringLiteral("CONTROLE"))
                                                                          : nullptr;
  if (loteInfo_ && ctrl && prod && dmProd && dmProd->TipContEst(prod).trimmed() == QLatin1String("L")) {
    queTGFLOT->Close();
    queTGFLOT->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
    queTGFLOT->ParamByName(QStringLiteral("CONTROLE")).SetValue(ctrl->AsString());
    // In location mode the attributes are those of the row's location.
    queTGFLOT->ParamByName(QStringLiteral("CODLOCAL")).SetValue(modoLocal_ ? LocalSelecionado() : 0);
    queTGFLOT->Open();
    QList<consPreEst::TAtributoLote> atributos;
    for (queTGFLOT->First(); !queTGFLOT->Eof(); queTGFLOT->Next()) {
      auto v = [this](const char* n) { return queTGFLOT->FieldByName(QLatin1String(n)).Value(); };
      atributos.append({v("TITULO").toString(), v("TIPO").toString(), v("INTEIRO"), v("LOGICO"), v("NUMERO"), v("DATA"),
                        v("TEXTO")});
    }
    queTGFLOT->Close();
    hint = consPreEst::HintLote(ctrl->AsString(), atributos);
  }
  griEstoque->setToolTip(hint);
}

void TfrmConsPreEst::btnAplicarEstoqueClick() {
  griEstoque->clearSelection();
  if (!popExibeEstoque->isChecked()) {
    queEstoque->Close();
    return;
  }
  if (filtroEstoque_ && !filtroEstoque_->MontaCondicoes()) return;
  AbreEstoque();
}

void TfrmConsPreEst::btnFiltrarEstoqueClick() {
  if (filtroEstoque_ && filtroEstoque_->exec() == QDialog::Accepted) btnAplicarEstoqueClick();
}

void TfrmConsPreEst::griEstoqueTitleButtonClick(const QString& campo) {
  const db::Field* f = queEstoque->FindField(campo);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Blob || f->DataType() == db::FieldType::Memo)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  AscEstoque = OrdemEstoque.compare(campo, Qt::CaseInsensitive) == 0 ? !AscEstoque : true;
  OrdemEstoque = campo.toUpper();
  if (queEstoque->Active()) AbreEstoque();
}

void TfrmConsPreEst::griEstOriTitleButtonClick(const QString& campo) {
  const db::Field* f = queEstoque->FindField(campo);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Blob || f->DataType() == db::FieldType::Memo)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  AscEstoqueOri = consPreEst::DirecaoClique(OrdemEstoqueOri, campo, AscEstoqueOri);
  OrdemEstoqueOri = campo.toUpper();
  if (queEstoque->Active()) AbreEstoque();
}

void TfrmConsPreEst::popEstPorClick() {
  if (queEstoque->Active() || popExibeEstoque->isChecked()) AbreEstoque();
}

void TfrmConsPreEst::SincronizaEmpresas(QLineEdit* origem) {
  const bool alt = origem == pesEmpresaAlt || origem == pesEmpresaAltFim;
  const QString ini = alt ? pesEmpresaAlt->text() : pesEmpresa->text();
  const QString fim = alt ? pesEmpresaAltFim->text() : pesEmpresaFim->text();
  for (QLineEdit* e : {pesEmpresa, pesEmpresaAlt}) e->setText(ini);
  for (QLineEdit* e : {pesEmpresaFim, pesEmpresaAltFim}) e->setText(fim);
}

void TfrmConsPreEst::pesEmpresaChange() {
  const auto [ini, fim] = consPreEst::FaixaEmpresas(pesEmpresa->text(), pesEmpresaFim->text());
  if (ini == empIni_ && fim == empFim_) return;
  empIni_ = ini;
  empFim_ = fim;
  if (criando_) return;
  if (popExibeEstoque->isChecked() && queEstoque->Active()) AbreEstoque();
  if (pagProd->currentWidget() == tabVolAlt) AbreVolAlt();
  if (pagProd->currentWidget() == tabSerie) AtualizaSeries();
}

int TfrmConsPreEst::LocalSelecionado() const {
  if (!queEstoque->Active() || queEstoque->IsEmpty()) return 0;
  const db::Field* f = queEstoque->FindField(QStringLiteral("CODLOCAL"));
  return f ? static_cast<int>(f->AsInteger()) : 0;
}

double TfrmConsPreEst::QuantidadeLevar() const {
  if (!queEstoque->Active() || queEstoque->IsEmpty()) return 0;
  return consPreEst::QuantidadeLevar(popLevarEstQtd->isChecked(), Dec(*queEstoque, "DISPONIVEL")).Valor();
}

db::Field& TfrmConsPreEst::CampoEstoque(const QString& nome) {
  db::Field* f = queEstoque->FindField(QStringLiteral("EST") + nome);
  if (!f) throw Exception(QStringLiteral("Campo %1 não encontrado na tabela de estoque.").arg(nome));
  return *f;
}

// ---- alternative units, products, characteristics, home page -------------------------------

void TfrmConsPreEst::AbreVolAlt() {
  queVolAlt->Close();
  const int prod = ProdutoDetalhe();
  if (prod == 0 || pagProd->currentWidget() != tabVolAlt) return;
  // The tab's own filter stands before the order.
  QStringList sql = sqlVolAlt_;
  sql.removeLast();
  const QString coluna = OrdemVolAlt == QLatin1String("DESCRLOCAL") ? QStringLiteral("LOC.DESCRLOCAL")
                         : OrdemVolAlt == QLatin1String("CODVOL")   ? QStringLiteral("VOA.CODVOL")
                                                                    : QStringLiteral("EST.") + OrdemVolAlt;
  const QString ordem = QStringLiteral("ORDER BY ") + coluna + (Ascendente ? QString() : QStringLiteral(" Desc")) +
                        QStringLiteral(", VOA.CODVOL");
  if (filtroVolAlt_) sql << consPreEst::LinhasFiltro(filtroVolAlt_->Condicoes());
  sql << ordem;
  queVolAlt->SQL = sql;
  queVolAlt->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  queVolAlt->ParamByName(QStringLiteral("EMPINI")).SetValue(empIni_);
  queVolAlt->ParamByName(QStringLiteral("EMPFIM")).SetValue(empFim_);
  if (filtroVolAlt_) consPreEst::Vincula(*queVolAlt, filtroVolAlt_->ParametrosCondicoes());
  queVolAlt->Open();
}

void TfrmConsPreEst::griVolAltTitleButtonClick(const QString& campo) {
  if (!ColunaVolAlt(campo.toUpper())) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  // The direction is the one the product list and the prices share.
  Ascendente = OrdemVolAlt.compare(campo, Qt::CaseInsensitive) == 0 ? !Ascendente : true;
  OrdemVolAlt = campo.toUpper();
  if (queVolAlt->Active()) AbreVolAlt();
}

void TfrmConsPreEst::btnAplicarVolAltClick() {
  if (filtroVolAlt_ && !filtroVolAlt_->MontaCondicoes()) return;
  AbreVolAlt();
}

void TfrmConsPreEst::queVolAltCalcFields(db::DataSet& ds) {
  using frmConsPreEstDetalhes::Valor;
  const int prod = ProdutoDetalhe();
  if (prod == 0) return;
  const QString tipo = ds.FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString();
  const num::Decimal qtd = Dec(ds, "QUANTIDADE");
  const consPreEst::TEstoqueAlternativo e = consPreEst::EstoqueNaUnidade(
      dmProd ? dmProd->CodVol(prod) : QString(), ds.FieldByName(QStringLiteral("CODVOL")).AsString(), qtd, tipo,
      Dec(ds, "ESTOQUE"), Dec(ds, "RESERVADO"), Dec(ds, "WMSBLOQUEADO"));
  ds.FieldByName(QStringLiteral("TEXTO")).SetValue(e.Texto);
  Valor(ds, "QtdDisAlt", e.Disponivel);
  Valor(ds, "QtdEstAlt", e.Estoque);
  Valor(ds, "QtdResAlt", e.Reservado);
  Valor(ds, "QtdBlqAlt", e.Bloqueado);
  // The price of the table chosen above the grid.
  const int codTab = looTabela->currentIndex() >= 0 ? looTabela->currentData().toInt() : 0;
  int nuTab = 0;
  if (codTab != 0) {
    const auto v = RegistroDmEst::Instancia().VersaoTabelaPreco(codTab, hoje_);
    if (!v) return;
    nuTab = *v;
  }
  const num::Decimal preco = num::Decimal::De(PrecoDe(prod, nuTab, codTab, 0, QStringLiteral(" "))).Arredonda(4);
  const unidades::TUnidadeAlternativa u{qtd, tipo, Dec(ds, "MULTIPVLR")};
  const num::Decimal precoAlt = unidades::PrecoNaUnidade(preco, u);
  Valor(ds, "PRECO", preco);
  Valor(ds, "PRECOALT", precoAlt);
  if (!popExibirPrecoPromo->isChecked() || precoAlt.Zero()) return;
  const consPreEst::TPromocaoProduto p = PromocaoProduto(prod);
  const num::Decimal cem = num::Decimal::Inteiro(100);
  const int decVlr = dmProd ? dmProd->DecVlr(prod) : 2;
  std::optional<num::Decimal> promocao;
  if (vordaline_) {
    // Promotions by company and location: the row's company and location,
    // then the promotion's kind over the unit's price.
    const bool daLinha = dmProd && consPreEst::EstoqueEmPromocao(
                                       dmProd->EmpresasPromocao(prod), dmProd->LocaisPromocao(prod),
                                       static_cast<int>(ds.FieldByName(QStringLiteral("CODEMP")).AsInteger()),
                                       static_cast<int>(ds.FieldByName(QStringLiteral("CODLOCAL")).AsInteger()),
                                       consPreEst::EmpresasUsuario(codEmpUsu_));
    const QString tipo = dmProd ? dmProd->TipoPromocao(prod).trimmed() : QString();
    if (daLinha && dmProd->EmPromocao(prod) && (tipo == QLatin1String("P") || !p.Perc.Zero() || !p.Valor.Zero())) {
      if (tipo == QLatin1String("D"))
        promocao = (precoAlt * (cem - p.Perc) / cem).Arredonda(decVlr);
      else if (tipo == QLatin1String("V"))
        promocao = precoAlt - unidades::PrecoNaUnidade(p.Valor, u);
      else if (tipo == QLatin1String("P"))
        promocao = unidades::PrecoNaUnidade(num::Decimal::De(dmProd->PrecoPromocao(prod)), u);
    }
    Valor(ds, "PERCPROMO", p.Perc);
    Valor(ds, "PROMOCAO", promocao);
    return;
  }
  if (!p.Perc.Zero())
    promocao = (precoAlt * (cem - p.Perc) / cem).Arredonda(decVlr);
  else if (!p.Valor.Zero())
    promocao = precoAlt - unidades::PrecoNaUnidade(p.Valor, u);
  else if (!p.VlrVenda.Zero())
    promocao = unidades::PrecoNaUnidade(p.VlrVenda, u);
  Valor(ds, "PERCPROMO", p.Perc);
  Valor(ds, "PROMOCAO", promocao);
}

void TfrmConsPreEst::AbreProdAlt() {
  queTGFPAL->Close();
  const int prod = ProdutoAtual();
  if (prod == 0) return;
  suspendeDetalhes_ = true;
  queTGFPAL->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  queTGFPAL->ParamByName(QStringLiteral("PRINCATIVO")).SetValue(
      queProduto->FieldByName(QStringLiteral("PRINCATIVO")).AsString());
  queTGFPAL->ParamByName(QStringLiteral("PRINCATIVO")).DataType = db::FieldType::String;
  queTGFPAL->Open();
  suspendeDetalhes_ = false;
  AbrePrecos();
  AbreEstoque();
}

void TfrmConsPreEst::AbreCaracteristicas() {
  if (!queProduto->Active() || queProduto->IsEmpty()) {
    labCaracteristicas->clear();
    return;
  }
  for (db::Query* d : {static_cast<db::Query*>(queAutor), static_cast<db::Query*>(quePerfil)}) {
    d->Close();
    d->ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoAtual());
    d->Open();
  }
  griPerfil->setVisible(!quePerfil->IsEmpty());
  auto t = [this](const char* c) { return queProduto->FieldByName(QLatin1String(c)).AsString(); };
  labCaracteristicas->setText(QStringLiteral("Complemento: ") + t("COMPLDESC") + QStringLiteral("\nMarca: ") +
                              t("MARCA") + QStringLiteral("\nGrupo: ") + t("CODGRUPOPROD") +
                              QStringLiteral("\nUnidade: ") + t("CODVOL") + QStringLiteral("\nDesconto Máximo: ") +
                              t("DESCMAX") + QStringLiteral("\nPeso Líquido: ") + t("PESOLIQ") +
                              QStringLiteral("\nPeso Bruto: ") + t("PESOBRUTO") + QStringLiteral("\n\n") +
                              t("CARACTERISTICAS"));
}

void TfrmConsPreEst::AbreImagem() {
  delete imagem_;
  imagem_ = nullptr;
  imgProduto->clear();
  if (!queProduto->Active() || queProduto->IsEmpty()) return;
  const QString arquivo = queProduto->FieldByName(QStringLiteral("ENDIMAGEM")).AsString().trimmed();
  if (arquivo.isEmpty() || !QFileInfo::exists(arquivo)) return;
  imagem_ = new QPixmap(arquivo);
  chkStrechClick();
}

void TfrmConsPreEst::chkStrechClick() {
  imgProduto->setAlignment(chkCenter->isChecked() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  if (!imagem_ || imagem_->isNull()) return;
  if (chkStrech->isChecked())
    imgProduto->setPixmap(imagem_->scaled(imgProduto->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  else
    imgProduto->setPixmap(*imagem_);
  if (chkAutoSize->isChecked()) imgProduto->resize(imagem_->size());
}

bool TfrmConsPreEst::VerificaSeries() {
  TDmTSI& dm = DmTSI();
  const QString acesso =
      dm.dba.SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :U"),
                         {{QStringLiteral("U"), {dm.CodUsuLogado}}})
          .toString();
  if (acesso.contains(QLatin1Char('4'))) return false;
  return dm.dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFSER")).toLongLong() > 0;
}

void TfrmConsPreEst::btnFiltrarSerieClick() {
  if (filtroSerie_ && filtroSerie_->exec() == QDialog::Accepted) btnAplicarSerieClick();
}

void TfrmConsPreEst::btnAplicarSerieClick() {
  if (filtroSerie_ && !filtroSerie_->MontaCondicoes()) return;
  AtualizaSeries();
}

void TfrmConsPreEst::AtualizaSeries() {
  if (pagProd->indexOf(tabSerie) < 0) return;
  queSerie->Close();
  queSerie2->Close();
  const int prod = ProdutoAtual();
  if (prod == 0 || pagProd->currentWidget() != tabSerie) return;
  QDate inicio = QDate::fromString(datSerie->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
  if (!inicio.isValid()) {
    inicio = QDate(2001, 1, 1);
    datSerie->setText(inicio.toString(QStringLiteral("dd/MM/yyyy")));
  }
  for (db::Query* q : {static_cast<db::Query*>(queSerie), static_cast<db::Query*>(queSerie2)}) {
    q->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
    q->ParamByName(QStringLiteral("EMPINI")).SetValue(empIni_);
    q->ParamByName(QStringLiteral("EMPFIM")).SetValue(empFim_);
  }
  // The statement as made, the serial filter's conditions, the order.
  if (sqlSerie_.isEmpty()) {
    sqlSerie_ = queSerie->SQL;
    sqlSerie_.removeLast();
  }
  queSerie->SQL = sqlSerie_;
  if (filtroSerie_) queSerie->SQL << consPreEst::LinhasFiltro(filtroSerie_->Condicoes());
  queSerie->SQL << consPreEst::OrdemLista(consPreEst::ColunasSerie(), OrdemSerie, AscSerie,
                                          {QStringLiteral("CODEMP"), QStringLiteral("SERIE"),
                                           QStringLiteral("DTNEG DESC"), QStringLiteral("ATUALESTOQUE")});
  if (filtroSerie_) consPreEst::Vincula(*queSerie, filtroSerie_->ParametrosCondicoes());
  queSerie->ParamByName(QStringLiteral("DATINI")).SetValue(QDateTime(inicio, QTime(0, 0)));
  queSerie->ParamByName(QStringLiteral("DATINI")).DataType = db::FieldType::DateTime;
  queSerie->Open();
  queSerie2->Open();
}

void TfrmConsPreEst::griSerieTitleButtonClick(const QString& campo) {
  const db::Field* f = queSerie->FindField(campo);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Blob || f->DataType() == db::FieldType::Memo ||
      !consPreEst::ColunasSerie().contains(campo.toUpper()))
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (queSerie->State() == db::DataSetState::Edit || queSerie->State() == db::DataSetState::Insert)
    throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  AscSerie = consPreEst::DirecaoClique(OrdemSerie, campo, AscSerie);
  OrdemSerie = campo.toUpper();
  if (queSerie->Active()) AtualizaSeries();
}

void TfrmConsPreEst::popExportarpExcelClick(bool abrir) {
  QString arquivo;
  DmTSI().ExportaParaExcel(*queSerie, arquivo);
  if (!abrir || arquivo.isEmpty()) return;
  if (!ui::Ui().OpenDocument(arquivo)) throw Exception(QStringLiteral("Não foi possível abrir a planilha ") + arquivo);
}

void TfrmConsPreEst::AbreHomePage() {
  queHomePage->Close();
  ediHomePage->clear();
  const int prod = ProdutoAtual();
  if (prod == 0) return;
  queHomePage->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  queHomePage->Open();
  if (!queHomePage->IsEmpty()) ediHomePage->setText(queHomePage->Fields(0).AsString().trimmed());
  queHomePage->Close();
}

void TfrmConsPreEst::AbrePendencias() {
  const int prod = ProdutoAtual();
  if (prod == 0) return;
  db::Query* q = pagProd->currentWidget() == tabReservas ? static_cast<db::Query*>(queReserva) : quePedCompraPend;
  q->Close();
  q->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  q->ParamByName(QStringLiteral("DTREF")).SetValue(os::ToQDateTime(hoje_ - diasPendencias_));
  q->ParamByName(QStringLiteral("DTREF")).DataType = db::FieldType::Date;
  q->Open();
  if (q != quePedCompraPend) return;
  if (!pnlConsig->isHidden() && (radVendas->isChecked() || radCompras->isChecked())) radVendasClick();
  queConf->Close();
  if (pnlConf->isVisible() || nuNotaConf_ != 0) {
    queConf->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNotaConf_);
    queConf->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
    queConf->Open();
  }
  num::Decimal total;
  const int qtd = q->FieldByName(QStringLiteral("QTD")).Index();
  for (int r = 0; r < q->ModelRowCount(); ++r) total += num::Decimal::De(q->ValueAt(r, qtd).toDouble());
  ediQtdPedido->setText(total.TextoRegional(2));
}

void TfrmConsPreEst::AbreClassificacao() {
  queTGACLI->Close();
  queTGACLT->Close();
  const int prod = ProdutoAtual();
  if (prod == 0) return;
  suspendeDetalhes_ = true;
  queTGACLT->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  queTGACLT->ParamByName(QStringLiteral("CODGRUPOPROD")).SetValue(queProduto->FieldByName(QStringLiteral("CODGRUPOPROD")).Value());
  queTGACLT->ParamByName(QStringLiteral("CODGRUPOPROD")).DataType = db::FieldType::Integer;
  queTGACLT->Open();
  suspendeDetalhes_ = false;
  AbreCaracteristicasPadrao();
}

void TfrmConsPreEst::AbreCaracteristicasPadrao() {
  if (suspendeDetalhes_) return;
  queTGACLI->Close();
  if (!queTGACLT->Active() || queTGACLT->IsEmpty()) return;
  queTGACLI->ParamByName(QStringLiteral("CODCLT")).SetValue(queTGACLT->FieldByName(QStringLiteral("CODCLT")).Value());
  queTGACLI->Open();
}

void TfrmConsPreEst::btnAplicarCotClick() {
  queCotacoes->Close();
  const int prod = ProdutoAtual();
  if (prod == 0) return;
  const QDate ini = QDate::fromString(datCotIni->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
  if (!ini.isValid()) return;  // a period without start lists nothing
  QDate fim = QDate::fromString(datCotFim->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
  if (!fim.isValid()) fim = QDate(2100, 12, 31);
  queCotacoes->SQL.last() =
      consPreEst::OrdemLista(consPreEst::ColunasCotacao(), OrdemCotacao, AscCotacao, {QStringLiteral("NUMCOTACAO")});
  queCotacoes->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  queCotacoes->ParamByName(QStringLiteral("DATINI")).SetValue(QDateTime(ini, QTime(0, 0)));
  queCotacoes->ParamByName(QStringLiteral("DATINI")).DataType = db::FieldType::DateTime;
  // To the end of the last day.
  queCotacoes->ParamByName(QStringLiteral("DATFIM")).SetValue(QDateTime(fim, QTime(23, 59, 59)));
  queCotacoes->ParamByName(QStringLiteral("DATFIM")).DataType = db::FieldType::DateTime;
  queCotacoes->Open();
}

void TfrmConsPreEst::griCotacoesTitleButtonClick(const QString& campo) {
  const db::Field* f = queCotacoes->FindField(campo);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Blob || f->DataType() == db::FieldType::Memo ||
      !consPreEst::ColunasCotacao().contains(campo.toUpper()))
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  AscCotacao = consPreEst::DirecaoClique(OrdemCotacao, campo, AscCotacao);
  OrdemCotacao = campo.toUpper();
  if (queCotacoes->Active()) btnAplicarCotClick();
}

void TfrmConsPreEst::AbrePlanejamento() {
  quePlanejamento->Close();
  const int prod = ProdutoAtual();
  if (prod == 0 || pcpCodMeta_ == 0) return;
  quePlanejamento->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  // From now: the server's date and time.
  quePlanejamento->ParamByName(QStringLiteral("DTINI")).SetValue(os::ToQDateTime(DmTSI().DataHoraServidor()));
  quePlanejamento->ParamByName(QStringLiteral("DTINI")).DataType = db::FieldType::DateTime;
  quePlanejamento->Open();
}

void TfrmConsPreEst::radVendasClick() {
  queNotaConsig->Close();
  const bool vendas = radVendas->isChecked();
  ediDispConisg->setVisible(vendas);
  if (QWidget* l = findChild<QWidget*>(QStringLiteral("labDispConsig"))) l->setVisible(vendas);
  ediQtdNotasT->setText(num::Decimal().TextoRegional(3));
  ediDispConisg->clear();
  const int prod = ProdutoAtual();
  const QList<qint64>& tops = vendas ? topsConsigV_ : topsConsigC_;
  if (prod == 0 || (!vendas && !radCompras->isChecked()) || tops.isEmpty()) return;
  QStringList nomes;
  for (int i = 0; i < tops.size(); ++i) nomes << QStringLiteral(":TOP%1").arg(i);
  const bool agrupa = chlAgruparParceiro->isChecked();
  QStringList sql;
  if (agrupa)
    sql << QStringLiteral("SELECT CAB.CODPARC, PAR.NOMEPARC, SUM(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) AS QTD");
  else
    sql << QStringLiteral("SELECT ITE.NUNOTA, ITE.CODEMP, ITE.CODLOCALORIG AS CODLOCAL, ITE.CONTROLE,")
        << QStringLiteral("  ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) AS QTD, CAB.DTNEG, CAB.NUMNOTA, CAB.CODPARC,")
        << QStringLiteral("  PAR.NOMEPARC, PAR.TELEFONE, CAB.TIPMOV");
  sql << QStringLiteral("FROM TGFITE ITE")
      << QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA")
      << QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC")
      << QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND ITE.PENDENTE = 'S' AND CAB.STATUSNOTA = 'L' AND CAB.PENDENTE = 'S'")
      << QStringLiteral("  AND CAB.DTNEG >= :DTREF AND CAB.CODEMP BETWEEN :EMPINI AND :EMPFIM")
      << QStringLiteral("  AND CAB.CODTIPOPER IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (agrupa)
    sql << QStringLiteral("GROUP BY CAB.CODPARC, PAR.NOMEPARC") << QStringLiteral("ORDER BY PAR.NOMEPARC");
  else
    sql << QStringLiteral("ORDER BY ITE.CODEMP, ITE.CODLOCALORIG, ITE.CONTROLE, CAB.DTNEG");
  queNotaConsig->SQL = sql;
  queNotaConsig->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  queNotaConsig->ParamByName(QStringLiteral("DTREF")).SetValue(os::ToQDateTime(hoje_ - diasPendencias_));
  queNotaConsig->ParamByName(QStringLiteral("DTREF")).DataType = db::FieldType::Date;
  const auto [ini, fim] = consPreEst::FaixaEmpresas(pesEmpIni->text(), pesEmpFim->text());
  queNotaConsig->ParamByName(QStringLiteral("EMPINI")).SetValue(ini);
  queNotaConsig->ParamByName(QStringLiteral("EMPFIM")).SetValue(fim);
  for (int i = 0; i < tops.size(); ++i) queNotaConsig->ParamByName(QStringLiteral("TOP%1").arg(i)).SetValue(tops[i]);
  queNotaConsig->Open();
  num::Decimal total;
  const int col = queNotaConsig->FieldByName(QStringLiteral("QTD")).Index();
  for (int r = 0; r < queNotaConsig->ModelRowCount(); ++r)
    total += num::Decimal::De(queNotaConsig->ValueAt(r, col).toDouble());
  ediQtdNotasT->setText(total.TextoRegional(3));
  if (vendas) ediDispConisg->setText((total + dispTotal_).TextoRegional(3));
}

void TfrmConsPreEst::quePedCompraPendCalcFields(db::DataSet& ds) {
  if (!exibeVarCusto_) return;
  queUltimaCompra->Close();
  queUltimaCompra->ParamByName(QStringLiteral("DTNEG")).SetValue(ds.FieldByName(QStringLiteral("DTNEG")).Value());
  queUltimaCompra->ParamByName(QStringLiteral("DTNEG")).DataType = db::FieldType::DateTime;
  queUltimaCompra->ParamByName(QStringLiteral("CODEMP")).SetValue(ds.FieldByName(QStringLiteral("CODEMP")).Value());
  queUltimaCompra->ParamByName(QStringLiteral("CODPROD")).SetValue(ds.FieldByName(QStringLiteral("CODPROD")).Value());
  queUltimaCompra->ParamByName(QStringLiteral("CODLOCAL")).SetValue(ds.FieldByName(QStringLiteral("CODLOCAL")).Value());
  queUltimaCompra->ParamByName(QStringLiteral("CONTROLE")).SetValue(ds.FieldByName(QStringLiteral("CONTROLE")).AsString());
  queUltimaCompra->Open();
  num::Decimal compra;
  if (!queUltimaCompra->IsEmpty()) {
    const num::Decimal qtd = Dec(*queUltimaCompra, "QTDNEG");
    compra = (Dec(*queUltimaCompra, "VLRTOT") - Dec(*queUltimaCompra, "VLRDESC")) / qtd;
  }
  queUltimaCompra->Close();
  frmConsPreEstDetalhes::Valor(ds, "VARIACAO", consPreEst::VariacaoCusto(Dec(ds, "VLRUNIT"), compra));
}

void TfrmConsPreEst::AbreNotaNaCentral(db::DataSet& ds) {
  // The sales central for sales movements, the purchase central for
  // purchases; a note of another movement, or a central that cannot be
  // reached, is left alone.
  if (!ds.Active() || ds.IsEmpty()) return;
  const QString tipMov = ds.FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed();
  QString classe;
  if (tipMov == QLatin1String("P") || tipMov == QLatin1String("V") || tipMov == QLatin1String("D"))
    classe = QStringLiteral("TfrmResumoP");
  else if (tipMov == QLatin1String("O") || tipMov == QLatin1String("C") || tipMov == QLatin1String("E"))
    classe = QStringLiteral("TfrmResumoO");
  ui::TJanelaPrincipal* principal = ui::JanelaPrincipal();
  if (classe.isEmpty() || !principal) return;
  try {
    QWidget* central = principal->AbreTelaPorClasse(classe);
    if (!central) return;
    ui::EnviaMensagem(central, ui::MSG_ABRE_NOTA, 1, ds.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), this);
    central->raise();
  } catch (...) {
  }
}

void TfrmConsPreEst::griReservaDblClick() {
  if (pagProd->currentWidget() == tabReservas) AbreNotaNaCentral(*queReserva);
}

void TfrmConsPreEst::griPedCompraPendDblClick() {
  if (pagProd->currentWidget() == tabPendentes) AbreNotaNaCentral(*quePedCompraPend);
}

void TfrmConsPreEst::btnExibirClick() {
  const QString endereco = ediHomePage->text().trimmed();
  if (endereco.isEmpty()) return;
  const QUrl url(endereco, QUrl::StrictMode);
  const QString esquema = url.scheme().toLower();
  if (!url.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https")) || url.host().isEmpty())
    throw Exception(QStringLiteral("Endereço inválido."));
  ui::Ui().OpenDocument(url.toString());
}

// ---- chosen products ----------------------------------------------------------------------

void TfrmConsPreEst::popSelecionarLinhaClick() {
  const bool v = popSelecionarLinha->isChecked();
  DBGrid1->setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  ediDesc->setVisible(v);
  labDesc->setVisible(v);
  pnlProdEsc->setVisible(v);
  // Shown for the first time, the panel takes a quarter of the height.
  if (auto* divisor = qobject_cast<QSplitter*>(pnlProdEsc->parentWidget()); v && divisor) {
    const QList<int> t = divisor->sizes();
    const int total = t.value(0) + t.value(1);
    if (t.value(1) <= 0) divisor->setSizes(total > 0 ? QList<int>{total - total / 4, total / 4} : QList<int>{540, 180});
  }
  if (db::Field* f = quePreco->FindField(QStringLiteral("PrecoDesc"))) f->Visible = v;
  RxProdEsc->Close();
  TabelaCarrinho = -1;
  if (v) RxProdEsc->Open();
  if (v && isVisible()) AplicaTamanhos();
}

void TfrmConsPreEst::btnProdEscLimparClick() {
  RxProdEsc->Close();
  TabelaCarrinho = -1;
  RxProdEsc->Open();
}

QList<::TLinhaCarrinhoConsulta> TfrmConsPreEst::LinhasCarrinho() const {
  QList<::TLinhaCarrinhoConsulta> linhas;
  if (!RxProdEsc->Active()) return linhas;
  auto coluna = [this](const char* n) { return RxProdEsc->FieldByName(QLatin1String(n)).Index(); };
  for (int r = 0; r < RxProdEsc->ModelRowCount(); ++r) {
    auto v = [&](const char* n) { return RxProdEsc->ValueAt(r, coluna(n)); };
    ::TLinhaCarrinhoConsulta l;
    l.CodProd = v("CODPROD").toLongLong();
    l.CodVol = v("CODVOL").toString().trimmed();
    l.CodLocal = v("CODLOCAL").toInt();
    l.Controle = v("CONTROLE").toString().isEmpty() ? QStringLiteral(" ") : v("CONTROLE").toString();
    l.Qtd = v("QTD").toDouble();
    l.TemPreco = !v("PRECO").isNull();
    l.Preco = v("PRECO").toDouble();
    if (l.CodProd != 0) linhas.append(l);
  }
  return linhas;
}

void TfrmConsPreEst::ReabreCarrinho() {
  if (!RxProdEsc->Active()) return;
  RxProdEsc->First();
  RxProdEscAtualiza();
}

void TfrmConsPreEst::RxProdEscAtualiza() {
  QList<consPreEst::TLinhaCarrinho> linhas;
  if (RxProdEsc->Active()) {
    const int atual = RxProdEsc->CurrentRow();
    for (int r = 0; r < RxProdEsc->ModelRowCount(); ++r) {
      auto v = [&](const char* n) {
        return num::Decimal::De(RxProdEsc->ValueAt(r, RxProdEsc->FieldByName(QLatin1String(n)).Index()).toDouble());
      };
      linhas.append({v("QTD"), v("PRECO"), v("VALOR")});
    }
    Q_UNUSED(atual);
  }
  const consPreEst::TTotaisCarrinho t = consPreEst::TotaisCarrinho(linhas);
  labPrecoTotal->setText(t.PrecoTotal.TextoRegional(2));
  labValorTotal->setText(t.ValorTotal.TextoRegional(2));
  labPercDesc->setText(t.PercDesc.TextoRegional(2));
  labDescontoTotal->setText(t.DescontoTotal.TextoRegional(2));
  const bool temLinhas = !linhas.isEmpty();
  btnEtiqueta->setEnabled(temLinhas);
  btnProdEscLimpar->setEnabled(temLinhas);
}

void TfrmConsPreEst::AdicionaCarrinho(const QString& chaves, const QVariantList& valores, const QString& codVol,
                                      int codLocal, const QString& controle, std::optional<num::Decimal> preco,
                                      num::Decimal qtd) {
  const int prod = ProdutoDetalhe();
  if (prod == 0) return;
  if (!RxProdEsc->Active()) RxProdEsc->Open();
  if (!RxProdEsc->IsEmpty() && RxProdEsc->Locate(chaves, valores)) return;
  RxProdEsc->Append();
  // The columns the clerk may not change are filled here.
  auto set = [this](const char* n, const QVariant& v) {
    db::Field& f = RxProdEsc->FieldByName(QLatin1String(n));
    const bool somenteLeitura = f.ReadOnly;
    f.ReadOnly = false;
    f.SetValue(v);
    f.ReadOnly = somenteLeitura;
  };
  set("CODPROD", prod);
  set("DESCRPROD", dmProd ? dmProd->DescrProd(prod) : QString());
  set("REFFORN", dmProd ? dmProd->RefForn(prod) : QString());
  set("CODVOL", codVol);
  set("CODLOCAL", codLocal);
  set("CONTROLE", controle.isEmpty() ? QStringLiteral(" ") : controle);
  if (preco) {
    set("PRECO", preco->Valor());
    const num::Decimal valor = Desconto.Percentual.Zero() ? *preco : (*preco * Desconto.Fator).Arredonda(2);
    set("VALOR", valor.Valor());
    set("QTD", qtd.Valor());
  }
  RxProdEsc->Post();
}

namespace {
namespace frmConsPreEstDetalhes {

// The price of the chosen products' table for the product of the price
// list (the table of the current row when the list is empty).
std::optional<num::Decimal> PrecoDaTabela(db::DataSet& precos, int& tabela, bool listaVazia) {
  if (!precos.Active() || precos.IsEmpty()) return std::nullopt;
  if (listaVazia || tabela < 0) tabela = static_cast<int>(precos.FieldByName(QStringLiteral("CODTAB")).AsInteger());
  const int atual = precos.CurrentRow();
  std::optional<num::Decimal> preco;
  precos.DisableControls();
  const int codTab = precos.FieldByName(QStringLiteral("CODTAB")).Index();
  const int colPreco = precos.FieldByName(QStringLiteral("PRECO")).Index();
  for (int r = 0; r < precos.ModelRowCount(); ++r) {
    if (precos.ValueAt(r, codTab).toInt() == tabela) {
      preco = num::Decimal::De(precos.ValueAt(r, colPreco).toDouble());
      break;
    }
  }
  precos.EnableControls();
  Q_UNUSED(atual);
  return preco;
}

}  // namespace frmConsPreEstDetalhes
}  // namespace

void TfrmConsPreEst::griPrecoDblClick() {
  if (!pnlProdEsc->isVisible() && !popSelecionarLinha->isChecked()) return;
  const int prod = ProdutoDetalhe();
  if (prod == 0) return;
  const QString vol = dmProd ? dmProd->CodVol(prod) : QString();
  const bool vazia = !RxProdEsc->Active() || RxProdEsc->IsEmpty();
  const auto preco = frmConsPreEstDetalhes::PrecoDaTabela(*quePreco, TabelaCarrinho, vazia);
  AdicionaCarrinho(QStringLiteral("CODPROD;CODVOL"), {prod, vol}, vol, 0, QStringLiteral(" "), preco,
                   num::Decimal::Inteiro(1));
}

void TfrmConsPreEst::griGarantiasDblClick() {
  if (!pnlProdEsc->isVisible() && !popSelecionarLinha->isChecked()) return;
  if (!quePrecoVolAlt->Active() || quePrecoVolAlt->IsEmpty()) return;
  const int prod = ProdutoDetalhe();
  const QString vol = quePrecoVolAlt->FieldByName(QStringLiteral("CODVOL")).AsString();
  const bool vazia = !RxProdEsc->Active() || RxProdEsc->IsEmpty();
  std::optional<num::Decimal> preco = frmConsPreEstDetalhes::PrecoDaTabela(*quePreco, TabelaCarrinho, vazia);
  if (preco) {
    const unidades::TUnidadeAlternativa u{Dec(*quePrecoVolAlt, "QUANTIDADE"),
                                          quePrecoVolAlt->FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString(),
                                          Dec(*quePrecoVolAlt, "MULTIPVLR")};
    preco = unidades::PrecoNaUnidade(*preco, u);
  }
  AdicionaCarrinho(QStringLiteral("CODPROD;CODVOL"), {prod, vol}, vol, 0, QStringLiteral(" "), preco,
                   num::Decimal::Inteiro(1));
}

void TfrmConsPreEst::griEstoqueDblClick() {
  if (!queEstoque->Active() || queEstoque->IsEmpty()) return;
  const int prod = ProdutoDetalhe();
  const db::Field* ctrl = queEstoque->FindField(QStringLiteral("CONTROLE"));
  ControleSelecionado = ctrl && !ctrl->AsString().isEmpty() ? ctrl->AsString() : QStringLiteral(" ");
  VolumeSelecionado.clear();
  if (pnlProdEsc->isVisible() || popSelecionarLinha->isChecked()) {
    const QString vol = dmProd ? dmProd->CodVol(prod) : QString();
    const int local = LocalSelecionado();
    const bool vazia = !RxProdEsc->Active() || RxProdEsc->IsEmpty();
    const auto preco = frmConsPreEstDetalhes::PrecoDaTabela(*quePreco, TabelaCarrinho, vazia);
    const num::Decimal qtd =
        popLevarEstQtd->isChecked() ? Dec(*queEstoque, "DISPONIVEL") : num::Decimal::Inteiro(1);
    AdicionaCarrinho(QStringLiteral("CODPROD;CODVOL;CODLOCAL;CONTROLE"), {prod, vol, local, ControleSelecionado}, vol,
                     local, ControleSelecionado, preco, qtd);
    return;
  }
  if (FormDestino) Entrega(ui::MSG_ESCOLHE_PRODUTO_ESTOQUE, prod);
}

void TfrmConsPreEst::DBGrid1DblClick() {
  const int prod = ProdutoAtual();
  if (prod == 0) return;
  if (FormDestino && LevaProduto) {
    Entrega(ui::MSG_ESCOLHE_PRODUTO, prod);
    pesProduto->clear();
    return;
  }
  if (pnlProdEsc->isVisible() || popSelecionarLinha->isChecked()) griPrecoDblClick();
}

void TfrmConsPreEst::griProdAltDblClick() {
  if (!queTGFPAL->Active() || queTGFPAL->IsEmpty() || !FormDestino) return;
  Entrega(ui::MSG_ESCOLHE_PRODUTO, static_cast<int>(queTGFPAL->FieldByName(QStringLiteral("CODPROD")).AsInteger()));
}

void TfrmConsPreEst::Entrega(int mensagem, int codProd) {
  if (FormRetorno) {
    FormRetorno->show();
    FormRetorno->raise();
  }
  QObject* destino = FormDestino.data();
  if (!destino) return;
  try {
    // A screen that takes window messages gets it so; a note item sub-form
    // hears it as its message event.
    if (!ui::EnviaMensagem(destino, mensagem, 0, codProd, this)) {
      TEventoMensagemItens e(mensagem);
      e.Parametro = codProd;
      QCoreApplication::sendEvent(destino, &e);
    }
  } catch (...) {
    FormDestino = nullptr;
  }
}

void TfrmConsPreEst::popAdicionarFavoritos1Click() { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); }

void TfrmConsPreEst::popPropPopup() {
  const int prod = ProdutoDetalhe();
  popSuvinilPreco->setVisible(RegistroDmSuvinil::Instancia().VerificaDisponivel());
  popSuvinilPreco->setEnabled(prod != 0 && RegistroDmSuvinil::Instancia().ProdutoTemFormula(prod, QString()));
}

void TfrmConsPreEst::popSuvinilPrecoClick() {
  const int prod = ProdutoDetalhe();
  if (prod == 0) return;
  TfrmSuvinilPreco dlg(this);
  if (dlg.Exibir(prod) != ui::mrCancel) return;
  ControleSelecionado = dlg.FormulaEscolhida();
  VolumeSelecionado = dlg.EmbalagemEscolhida();
  if (FormDestino) Entrega(ui::MSG_ESCOLHE_PRODUTO_ESTOQUE, prod);
}

QString TfrmConsPreEst::TextoStatusLote(const QString& letra) {
  static const QHash<QString, QString> textos{{QStringLiteral("A"), QStringLiteral("Aguardando Aprovação")},
                                              {QStringLiteral("Q"), QStringLiteral("Quarentena")},
                                              {QStringLiteral("P"), QStringLiteral("Aprovado")},
                                              {QStringLiteral("R"), QStringLiteral("Reprovado")},
                                              {QStringLiteral("N"), QStringLiteral("Nenhum")}};
  return textos.value(letra);
}

void TfrmConsPreEst::PreparaCN48() {
  // One TOP per line; the first line that is no whole number empties the
  // list. The TOPs and the date reach the statements bound.
  topsCN48_.clear();
  for (const QString& linha : DmTSI().ParamTexto(QStringLiteral("TOPSCN48")).split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 top = linha.trimmed().toLongLong(&ok);
    if (!ok) {
      topsCN48_.clear();
      break;
    }
    topsCN48_ << top;
  }
  if (topsCN48_.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Parâmetro TOPSCN48 com valores inválidos."));
    return;
  }
  QStringList nomes;
  for (int i = 0; i < topsCN48_.size(); ++i) nomes << QStringLiteral(":TOP%1").arg(i);
  const QString tops = QStringLiteral("  AND CAB.CODTIPOPER IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')');
  queCN48Sint->SQL = QStringList{
      QStringLiteral("SELECT CAB.CODPARC, PAR.NOMEPARC,"),
      QStringLiteral("  SUM((ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) * ITE.ATUALESTOQUE) AS QTD"),
      QStringLiteral("FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND ITE.QTDNEG > COALESCE(ITE.QTDENTREGUE, 0) AND CAB.TIPMOV = 'V'"),
      tops,
      QStringLiteral("  AND CAB.DTNEG >= :DTINI"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("GROUP BY CAB.CODPARC, PAR.NOMEPARC"),
      QStringLiteral("ORDER BY 1")};
  queCN48->SQL = QStringList{
      QStringLiteral("SELECT CAB.NUNOTA, CAB.DTNEG, CAB.NUMNOTA, CAB.ORDEMCARGA, CAB.CODTIPOPER, TPO.DESCROPER,"),
      QStringLiteral("  ITE.QTDNEG * ITE.ATUALESTOQUE AS QTD"),
      QStringLiteral("FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE CAB.CODPARC = :CODPARC AND ITE.CODPROD = :CODPROD AND CAB.TIPMOV IN ('V', 'D')"),
      tops,
      QStringLiteral("  AND CAB.DTNEG >= :DTINI"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY CAB.DTNEG, CAB.NUNOTA")};
}

void TfrmConsPreEst::AtualizaCN48() {
  queCN48->Close();
  queCN48Sint->Close();
  const int prod = ProdutoAtual();
  if (prod == 0 || topsCN48_.isEmpty() || pagProd->currentWidget() != tabCN48) return;
  // Sales from 30 days before the server's present date.
  const QDateTime inicio = os::ToQDateTime(DmTSI().DataHoraServidor()).addDays(-30);
  for (TTovQuery* q : {queCN48Sint, queCN48}) {
    for (int i = 0; i < topsCN48_.size(); ++i) q->ParamByName(QStringLiteral("TOP%1").arg(i)).SetValue(topsCN48_[i]);
    q->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
    q->ParamByName(QStringLiteral("DTINI")).SetValue(inicio);
    q->ParamByName(QStringLiteral("DTINI")).DataType = db::FieldType::DateTime;
  }
  queCN48Sint->Open();
  queCN48SintAfterScroll();
}

void TfrmConsPreEst::queCN48SintAfterScroll() {
  queCN48->Close();
  if (!queCN48Sint->Active() || queCN48Sint->IsEmpty()) return;
  queCN48->ParamByName(QStringLiteral("CODPARC")).SetValue(queCN48Sint->FieldByName(QStringLiteral("CODPARC")).Value());
  queCN48->Open();
}

void TfrmConsPreEst::AtualizaGarantias() {
  if (!garantia_) return;
  const int prod = ProdutoDetalhe();
  const double valor = quePreco->Active() && !quePreco->IsEmpty()
                           ? quePreco->FieldByName(QStringLiteral("PRECO")).AsFloat()
                           : 0;
  if (queGarantias->Active() && queGarantias->ParamByName(QStringLiteral("CODPROD")).AsInteger() == prod &&
      queGarantias->ParamByName(QStringLiteral("VALOR")).AsFloat() == valor)
    return;
  queGarantias->Close();
  queGarantias->SQL.last() = consPreEst::OrdemLista(
      {QStringLiteral("CODPLANO"), QStringLiteral("NOMEPLANO"), QStringLiteral("PRECO")}, ordemGarantias_, true, {});
  queGarantias->ParamByName(QStringLiteral("CODPROD")).SetValue(prod);
  queGarantias->ParamByName(QStringLiteral("VALOR")).SetValue(valor);
  queGarantias->Open();
}

void TfrmConsPreEst::griGarantiasTitleButtonClick(const QString& campo) {
  const db::Field* f = queGarantias->FindField(campo);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Blob || f->DataType() == db::FieldType::Memo)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  ordemGarantias_ = campo.toUpper();
  queGarantias->Close();
  AtualizaGarantias();
}

void TfrmConsPreEst::mnuSimularFinancClick() {
  // A pure simulation of the price row's price: no note, no negotiation type.
  const double preco = quePreco->Active() && !quePreco->IsEmpty()
                           ? quePreco->FieldByName(QStringLiteral("PRECO")).AsFloat()
                           : 0;
  RegistroFrmSimulaFinan::Nova()->Executa(0, 0, 0, preco);
}

void TfrmConsPreEst::btnEtiquetaClick() {
  if (!RxProdEsc->Active() || RxProdEsc->IsEmpty()) return;
  if (!vendedor_) vendedor_ = new TfrmSelecionaVendedor(this);
  vendedor_->Limpa();
  if (vendedor_->exec() != ui::mrOk) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  const int vendedor = vendedor_->Codigo();
  TSaidaBruta saida(CaminhoImpressoraPadrao());
  saida.Abre();
  ui::Ampulheta ampulheta;
  RxProdEsc->DisableControls();
  try {
    for (RxProdEsc->First(); !RxProdEsc->Eof(); RxProdEsc->Next())
      TfrmEtiqueta::ImprimirEtiqueta(saida, static_cast<int>(RxProdEsc->FieldByName(QStringLiteral("CODPROD")).AsInteger()),
                                     vendedor, 1, Dec(*RxProdEsc, "QTD"),
                                     RxProdEsc->FieldByName(QStringLiteral("CODVOL")).AsString(),
                                     RxProdEsc->FieldByName(QStringLiteral("DESCRPROD")).AsString());
    saida.Fecha();
  } catch (...) {
    saida.Descarta();
    RxProdEsc->First();
    RxProdEsc->EnableControls();
    throw;
  }
  RxProdEsc->First();
  RxProdEsc->EnableControls();
}

// ---- public operations ---------------------------------------------------------------------

void TfrmConsPreEst::DefineParceiro(qint64 codigo) { codParc_ = codigo; }

void TfrmConsPreEst::ListaComponentes(int codProd) {
  QStringList sql = consPreEst::SQLProduto(popAtivEst->isChecked(), codProd);
  AbreProdutoPronto(sql, {{QStringLiteral("CODPRODCOMPONENTE"), {codProd, db::FieldType::Integer}}});
  show();
}

void TfrmConsPreEst::ListaPendentesParceiro(qint64 codParc, const QString& tipMov, bool somentePedidos) {
  QStringList sql = consPreEst::SQLProduto(popAtivEst->isChecked(), 0);
  consPreEst::Parametros p{{QStringLiteral("PCODPARC"), {codParc, db::FieldType::Integer}}};
  sql << QStringLiteral("AND CODPROD IN (SELECT DISTINCT ITE.CODPROD")
      << QStringLiteral("    FROM TGFCAB CAB, TGFITE ITE")
      << QStringLiteral("    WHERE CAB.CODPARC = :PCODPARC")
      << QStringLiteral("    AND CAB.PENDENTE = 'S'")
      << QStringLiteral("    AND CAB.STATUSNOTA = 'L'")
      << QStringLiteral("    AND CAB.NUNOTA = ITE.NUNOTA");
  if (somentePedidos) {
    sql << QStringLiteral("    AND CAB.TIPMOV = :PTIPMOV");
    p.append({QStringLiteral("PTIPMOV"), {tipMov == QLatin1String("V") ? QStringLiteral("P") : QStringLiteral("O"),
                                          db::FieldType::String}});
  } else if (tipMov == QLatin1String("V") || tipMov == QLatin1String("C")) {
    // The consignment operations of the movement, as integers; none listed
    // lists nothing.
    const QString chave = tipMov == QLatin1String("V") ? QStringLiteral("TOPCONSIGV") : QStringLiteral("TOPCONSIGC");
    QStringList tops;
    for (const QString& t : DmTSI().ParamTexto(chave).split(QRegularExpression(QStringLiteral("[,;\\s]+")),
                                                          Qt::SkipEmptyParts)) {
      bool ok = false;
      const qint64 v = t.toLongLong(&ok);
      if (ok) {
        const QString nome = QStringLiteral("PTOP%1").arg(tops.size());
        tops << QLatin1Char(':') + nome;
        p.append({nome, {v, db::FieldType::Integer}});
      }
    }
    sql << (tops.isEmpty() ? QStringLiteral("    AND 1 = 0")
                           : QStringLiteral("    AND CAB.CODTIPOPER IN (") + tops.join(QStringLiteral(", ")) +
                                 QLatin1Char(')'));
  }
  sql << QStringLiteral("    AND ITE.PENDENTE = 'S')");
  AbreProdutoPronto(sql, p);
  show();
}

void TfrmConsPreEst::ListaConferencia(const QList<qint64>& codigos, qint64 nuNota) {
  // The checking panel shows the note's quantities of the product.
  nuNotaConf_ = nuNota;
  pnlConf->show();
  QStringList sql = consPreEst::SQLProduto(popAtivEst->isChecked(), 0);
  consPreEst::Parametros p;
  QStringList nomes;
  for (qint64 c : codigos) {
    const QString n = QStringLiteral("PCONF%1").arg(nomes.size());
    nomes << QLatin1Char(':') + n;
    p.append({n, {c, db::FieldType::Integer}});
  }
  sql << (nomes.isEmpty() ? QStringLiteral("AND 1 = 0")
                          : QStringLiteral("AND CODPROD IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')'));
  AbreProdutoPronto(sql, p);
  pagProd->setCurrentWidget(tabPendentes);
  show();
}

}  // namespace compras
