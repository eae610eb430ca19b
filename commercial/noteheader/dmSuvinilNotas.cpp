#include "commercial/noteheader/dmSuvinilNotas.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmKit.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmSuvinilNotas {

const QString kSemFormula = QStringLiteral("Código da Fórmula deve ser informado.");
const QString kValorZero = QStringLiteral("Valor do item não pode ser zero.");
const QString kInativo = QStringLiteral("Produto inativo ou inexistente na tabela de Estoque.");
const QString kNaoEfetivado = QStringLiteral("Estoque insuficiente. Este item não será efetivado.");
const QString kQuebra = QStringLiteral("\r\n");

// The paint maker's code counts when it is neither empty nor 0.
const QString kComCodigo = QStringLiteral("COALESCE(TRIM(PRO.AD_CODSUVINI), '') NOT IN ('', '0')");

// The colorant brands whose code and quantity sit elsewhere in the
// description.
bool MarcaCentesimal(const QString& marca) {
  const QString m = marca.trimmed().toUpper();
  return m == QLatin1String("CORAL") || m == QLatin1String("AKZO NOBEL");
}

}  // namespace dmSuvinilNotas
}  // namespace

TdmSuvinilNotas::TdmSuvinilNotas(TDmTSI& dm, QObject* dono) : TdmSuvinil(dono), dm_(dm) {
  RegistraRotinasEstoque();
  Param.AceitaCSenha = dm_.ParamLogico(QStringLiteral("ACEITACSENHA")) == QLatin1String("S");
  queTGFPRO = NovaConsultaComercial(
      this, dm_, "queTGFPRO",
      {QStringLiteral("SELECT CODPROD, DESCRPROD, MARGLUCRO, AD_CODSUVINI, MARCA, CODVOL"), QStringLiteral("FROM TGFPRO"),
       QStringLiteral("WHERE CODPROD = :CODPROD")});
}

TdmSuvinilNotas::~TdmSuvinilNotas() = default;

// ---- availability and product tests -------------------------------------------------------

bool TdmSuvinilNotas::VerificaDisponivel() {
  if (estado_ != Estado::Desconhecido) return estado_ == Estado::Disponivel;
  try {
    // Inside a transaction a savepoint keeps the caller's work when the
    // column is missing.
    dm_.dba.Guarded([this] {
      queTGFPRO->Close();
      queTGFPRO->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(0);
      queTGFPRO->Open();
      queTGFPRO->Close();
    });
    estado_ = Estado::Disponivel;
  } catch (const std::exception&) {
    estado_ = Estado::Ausente;
    delete queTGFPRO;
    queTGFPRO = nullptr;
  }
  return estado_ == Estado::Disponivel;
}

bool TdmSuvinilNotas::EhBase(const QString& descricao) {
  const QString d = descricao.toUpper();
  return d.startsWith(QLatin1String("BASE")) || d.startsWith(QLatin1String("VERNIZ"));
}

bool TdmSuvinilNotas::TemCodigoTinta(const QVariant& codigo) {
  if (codigo.isNull()) return false;
  const QString t = codigo.toString().trimmed();
  return !t.isEmpty() && t != QLatin1String("0");
}

QString TdmSuvinilNotas::PrefixoBase(const QString& descricao) {
  if (descricao.size() < 7) return descricao;
  const qsizetype branco = descricao.indexOf(QLatin1Char(' '), 6);
  return branco < 0 ? descricao : descricao.left(branco);
}

QVariantMap TdmSuvinilNotas::Produto(int codProd) {
  db::Query& pro = *queTGFPRO;
  pro.Close();
  pro.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  pro.Open();
  QVariantMap r;
  if (!pro.Eof())
    for (const QString& nome : pro.FieldNames()) r.insert(nome.toUpper(), pro.FieldByName(nome).Value());
  pro.Close();
  return r;
}

bool TdmSuvinilNotas::ProdutoTemFormula(int codProd, const QString& controle) {
  Q_UNUSED(controle);
  if (!VerificaDisponivel()) return false;
  const QVariantMap pro = Produto(codProd);
  return !pro.isEmpty() && TemCodigoTinta(pro.value(QStringLiteral("AD_CODSUVINI"))) &&
         !EhBase(conv::TextoBruto(pro, "DESCRPROD"));
}

// ---- formula and price --------------------------------------------------------------------

QList<QVariantMap> TdmSuvinilNotas::LinhasFormula(int codProd, const QString& controle) {
  // The version of price table 0 in force today (none: no prices).
  const std::optional<int> nuTab = DmEst().VersaoTabelaPreco(0, dm_.DataServidor());
  return LinhasConsulta(
      dm_,
      QStringLiteral("SELECT ICP.CODMATPRIMA, ICP.CODLOCALMP, ICP.CONTROLEMP, ICP.QTDMISTURA, MP.DESCRPROD,"
                     " MP.AD_CODSUVINI AS CODSUVINILMP,"
                     " COALESCE((SELECT EXC.VLRVENDA FROM TGFEXC EXC WHERE EXC.NUTAB = :NUTAB"
                     "  AND EXC.CODPROD = ICP.CODMATPRIMA AND EXC.CODLOCAL = ICP.CODLOCALMP"
                     "  AND EXC.CONTROLE = ICP.CONTROLEMP), 0) AS VLRVENDA"
                     " FROM TGFICP ICP INNER JOIN TGFPRO MP ON MP.CODPROD = ICP.CODMATPRIMA"
                     " WHERE ICP.CODPROD = :CODPROD AND ICP.VARIACAO = 1 AND ICP.CODLOCAL = 0"
                     " AND ICP.CONTROLE = :CONTROLE"
                     " ORDER BY ICP.CODMATPRIMA, ICP.CODLOCALMP, ICP.CONTROLEMP"),
      {{QStringLiteral("NUTAB"), conv::Int(nuTab ? *nuTab : -1)},
       {QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CONTROLE"), conv::Txt(controle)}});
}

QString TdmSuvinilNotas::DescricaoBaseFormula(int codProd, const QString& controle) {
  if (!VerificaDisponivel()) return QString();
  for (const QVariantMap& l : LinhasFormula(codProd, controle))
    if (EhBase(conv::TextoBruto(l, "DESCRPROD"))) return PrefixoBase(conv::TextoBruto(l, "DESCRPROD"));
  return QString();
}

double TdmSuvinilNotas::PrecoFormula(int codProd, const QString& controle, double quantidade,
                                     const QString& divideMultiplica, const QString& codVol) {
  if (!VerificaDisponivel()) return 0;
  if (controle.trimmed().isEmpty()) throw Exception(dmSuvinilNotas::kSemFormula);
  const QVariantMap pro = Produto(codProd);
  const num::Decimal margem = num::Dec(conv::Numero(pro, "MARGLUCRO")).Dividido(num::Decimal::Inteiro(100)) +
                              num::Decimal::Inteiro(1);

  // Colorants: their table prices times their quantity per unit of paint.
  num::Decimal colorantes;
  QVariantMap base;
  for (const QVariantMap& l : LinhasFormula(codProd, controle)) {
    if (EhBase(conv::TextoBruto(l, "DESCRPROD"))) {
      if (base.isEmpty()) base = l;
      continue;
    }
    colorantes += num::Dec(conv::Numero(l, "VLRVENDA")).Vezes(num::Dec(conv::Numero(l, "QTDMISTURA")));
  }
  num::Decimal parcela = margem.Vezes(colorantes);
  // A unit without a factor converts nothing (no division by zero).
  if (quantidade != 1 && quantidade != 0) {
    if (divideMultiplica == QLatin1String("D"))
      parcela = parcela.Dividido(num::Dec(quantidade));
    else
      parcela = parcela.Vezes(num::Dec(quantidade));
  }
  if (base.isEmpty()) return 0;

  // The base in the unit sold: same maker's code, description prefix and
  // brand, its price in table 0 at location 0 without lot.
  const std::optional<int> nuTab = DmEst().VersaoTabelaPreco(0, dm_.DataServidor());
  const double precoBase =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT EXC.VLRVENDA FROM TGFPRO PRO"
                                      " INNER JOIN TGFEXC EXC ON EXC.CODPROD = PRO.CODPROD AND EXC.NUTAB = :NUTAB"
                                      "  AND EXC.CODLOCAL = 0 AND EXC.CONTROLE = ' '"
                                      " WHERE PRO.AD_CODSUVINI = :CODSUVINI AND PRO.CODVOL = :CODVOL"
                                      " AND PRO.DESCRPROD LIKE :PREFIXO AND COALESCE(PRO.MARCA, '') = :MARCA"
                                      " ORDER BY PRO.CODPROD"),
                       {{QStringLiteral("NUTAB"), conv::Int(nuTab ? *nuTab : -1)},
                        {QStringLiteral("CODSUVINI"), conv::Txt(conv::TextoBruto(base, "CODSUVINILMP"))},
                        {QStringLiteral("CODVOL"), conv::Txt(codVol)},
                        {QStringLiteral("PREFIXO"), conv::Txt(PrefixoBase(conv::TextoBruto(base, "DESCRPROD")) + QLatin1Char('%'))},
                        {QStringLiteral("MARCA"), conv::Txt(conv::TextoBruto(pro, "MARCA"))}})
          .toDouble();
  if (precoBase == 0) return 0;
  return (margem.Vezes(num::Dec(precoBase)) + parcela).Valor();
}

// ---- component items ----------------------------------------------------------------------

bool TdmSuvinilNotas::GeraItensFormula(qint64 nuNota, int sequencia) {
  if (!VerificaDisponivel()) return true;
  const QList<QVariantMap> linhas = LinhasConsulta(
      dm_,
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CONTROLE, ITE.CODLOCALORIG, ITE.VLRTOT,"
                     " COALESCE(ITE.VLRDESC, 0) AS VLRDESC, ITE.ATUALESTOQUE, ITE.RESERVA, ITE.PENDENTE,"
                     " ICP.CODMATPRIMA, ICP.CODLOCALMP, ICP.CONTROLEMP, ICP.QTDMISTURA * ITE.QTDNEG AS QTD,"
                     " ICP.CODVOL AS VOLFORM, PRO.CODVOL AS VOLPROD, ITE.CODVOL AS VOLVEND, MP.DESCRPROD,"
                     " PRO.AD_CODSUVINI, PRO.MARCA, MP.AD_CODSUVINI AS CODSUVINILMP"
                     " FROM TGFITE ITE"
                     " INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " INNER JOIN TGFICP ICP ON ICP.CODPROD = ITE.CODPROD AND ICP.VARIACAO = 1"
                     "  AND ICP.CODLOCAL = 0 AND ICP.CONTROLE = ITE.CONTROLE"
                     " INNER JOIN TGFPRO MP ON MP.CODPROD = ICP.CODMATPRIMA"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA AND ") +
          dmSuvinilNotas::kComCodigo + QStringLiteral(" ORDER BY ICP.CODMATPRIMA, ICP.CODLOCALMP, ICP.CONTROLEMP"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  if (linhas.isEmpty()) return true;
  const QVariantMap& item = linhas.first();
  if (Arredonda(conv::Numero(item, "VLRTOT") - conv::Numero(item, "VLRDESC"), 2) == 0) throw Exception(dmSuvinilNotas::kValorZero);

  // A failure undoes every component of this run: its own transaction is
  // rolled back, and inside the caller's a savepoint takes back what the run
  // wrote, so a note never keeps half a formula.
  dm_.dba.InOwnTransaction([&] { dm_.dba.Guarded([&] { GeraComponentes(nuNota, sequencia, linhas); }); });
  return true;
}

void TdmSuvinilNotas::GeraComponentes(qint64 nuNota, int sequencia, const QList<QVariantMap>& linhas) {
  const QVariantMap& item = linhas.first();
  const double vlrTotItem = conv::Numero(item, "VLRTOT");
  const double vlrDescItem = conv::Numero(item, "VLRDESC");
  const double valor = vlrTotItem - vlrDescItem;
  const TBindsMotor chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};

  // The earlier components of this item and their links.
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND USOPROD = 'D'"
                                 " AND SEQUENCIA <> :SEQUENCIA"
                                 " AND SEQUENCIA IN (SELECT VAR.SEQUENCIA FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"
                                 "  AND VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIAORIG = :SEQUENCIA)"),
                  chave);
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTAORIG = :NUNOTA"
                                 " AND SEQUENCIAORIG = :SEQUENCIA AND SEQUENCIA <> :SEQUENCIA"
                                 " AND NOT EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = TGFVAR.NUNOTA"
                                 "  AND ITE.SEQUENCIA = TGFVAR.SEQUENCIA)"),
                  chave);

  TdmKit kit(dm_);
  int proxima = kit.AbreNota(nuNota) + 1;
  db::Query& ite = *kit.queTGFITE;
  const int codProdTinta = static_cast<int>(conv::Inteiro(item, "CODPROD"));
  const QString volProd = conv::TextoBruto(item, "VOLPROD").trimmed();
  const QString volVend = conv::TextoBruto(item, "VOLVEND").trimmed();
  num::Decimal soma, maior;

  for (const QVariantMap& l : linhas) {
    int codComp = static_cast<int>(conv::Inteiro(l, "CODMATPRIMA"));
    double qtd = conv::Numero(l, "QTD");
    QString codVol = conv::TextoBruto(l, "VOLFORM");
    const QString descr = conv::TextoBruto(l, "DESCRPROD");
    if (volProd != volVend && EhBase(descr)) {
      // The paint sold in another unit takes the base of that unit.
      const QVariant codSuv =
          TemCodigoTinta(l.value(QStringLiteral("CODSUVINILMP"))) ? l.value(QStringLiteral("CODSUVINILMP"))
                                                                  : l.value(QStringLiteral("AD_CODSUVINI"));
      const QVariant baseVend = dm_.dba.SelectValue(
          QStringLiteral("SELECT CODPROD FROM TGFPRO WHERE AD_CODSUVINI = :CODSUVINI AND CODVOL = :CODVOL"
                         " AND DESCRPROD LIKE :PREFIXO AND COALESCE(MARCA, '') = :MARCA ORDER BY CODPROD"),
          {{QStringLiteral("CODSUVINI"), conv::Txt(codSuv.toString())},
           {QStringLiteral("CODVOL"), conv::Txt(volVend)},
           {QStringLiteral("PREFIXO"), conv::Txt(PrefixoBase(descr) + QLatin1Char('%'))},
           {QStringLiteral("MARCA"), conv::Txt(conv::TextoBruto(l, "MARCA"))}});
      if (baseVend.isValid()) {
        const std::optional<TUnidadeAlternativa> alt =
            DmEst().LocalizaVolumeAlternativo(codProdTinta, volVend, conv::TextoBruto(l, "CONTROLE"));
        if (alt) {
          if (alt->DivideMultiplica == QLatin1String("D"))
            qtd *= alt->Quantidade;
          else if (alt->Quantidade != 0)
            qtd /= alt->Quantidade;
        }
        codComp = baseVend.toInt();
        codVol = volVend;
      }
    }

    ite.Append();
    ite.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    ite.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(proxima);
    ite.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(codComp);
    ite.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(conv::Inteiro(l, "CODLOCALORIG"));
    ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(conv::TextoBruto(l, "CONTROLEMP"));
    ite.FieldByName(QStringLiteral("CODVOL")).SetAsString(codVol);
    ite.FieldByName(QStringLiteral("PENDENTE")).SetValue(l.value(QStringLiteral("PENDENTE")));
    ite.FieldByName(QStringLiteral("RESERVA")).SetValue(l.value(QStringLiteral("RESERVA")));
    ite.FieldByName(QStringLiteral("ATUALESTOQUE")).SetAsInteger(conv::Inteiro(l, "ATUALESTOQUE"));
    ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(qtd);
    kit.PrecificaItem(QStringLiteral("P"), 0);

    const double vlrTot = conv::Numero(ite, "VLRTOT");
    if (vlrDescItem != 0 && vlrTot > 0.01 && vlrTotItem != 0)
      ite.FieldByName(QStringLiteral("VLRDESC"))
          .SetAsFloat(num::Dec(vlrDescItem).Vezes(num::Dec(vlrTot)).Dividido(num::Dec(vlrTotItem)).Arredonda(2).Valor());
    const double vlrDesc = conv::Numero(ite, "VLRDESC");
    const num::Decimal liquido = num::Dec(vlrTot) - num::Dec(vlrDesc);
    if ((liquido.Arredonda(2).Zero() && vlrDesc != 0) || conv::Numero(ite, "VLRUNIT") == 0 || conv::Numero(ite, "QTDNEG") == 0)
      throw Exception(QStringLiteral("Matéria Prima (") + QString::number(codComp) +
                      QStringLiteral(") com total igual a zero."));
    ValidaEstoqueComponente(ite);
    ite.Post();
    kit.VinculaComponente(nuNota, proxima, sequencia, QStringLiteral("P"));
    soma += liquido;
    if (liquido > maior) maior = liquido;
    ++proxima;
  }

  // The components are made to add up to the paint item's value.
  const QString doItem = QStringLiteral(
      " FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'D' AND ITE.QTDNEG <> 0"
      " AND ITE.SEQUENCIA <> :SEQUENCIA"
      " AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA"
      "  AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = :SEQUENCIA)");
  const QString grava = QStringLiteral(
      "UPDATE TGFITE SET VLRTOT = :VLRTOT, VLRUNIT = :VLRUNIT WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ");
  auto gravaValor = [&](qint64 seq, double vlrTot, double qtdNeg) {
    dm_.dba.ExecSQL(grava, {{QStringLiteral("VLRTOT"), {vlrTot, db::FieldType::Float}},
                            {QStringLiteral("VLRUNIT"),
                             {num::Dec(vlrTot).Dividido(num::Dec(qtdNeg)).Arredonda(2).Valor(), db::FieldType::Float}},
                            {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                            {QStringLiteral("SEQ"), conv::Int(seq)}});
  };
  const num::Decimal total = num::Dec(valor);
  // The components' values scaled to the paint item's value.
  if ((total - soma).Abs() > maior.Percentual(num::Decimal::Inteiro(2)) && !soma.Zero()) {
    for (const QVariantMap& c :
         LinhasConsulta(dm_, QStringLiteral("SELECT ITE.SEQUENCIA, ITE.VLRTOT, ITE.QTDNEG") + doItem, chave))
      gravaValor(conv::Inteiro(c, "SEQUENCIA"),
                 num::Dec(conv::Numero(c, "VLRTOT")).Vezes(total).Dividido(soma).Arredonda(2).Valor(), conv::Numero(c, "QTDNEG"));
  }
  const num::Decimal somaGravada = num::Dec(
      dm_.dba.SelectValue(QStringLiteral("SELECT SUM(ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0))") + doItem, chave)
          .toDouble());
  if (somaGravada.Arredonda(3) != total.Arredonda(3)) {
    const QVariantMap c = LinhaConsulta(
        dm_, QStringLiteral("SELECT ITE.SEQUENCIA, ITE.VLRTOT, ITE.QTDNEG") + doItem +
                 QStringLiteral(" ORDER BY ITE.VLRTOT DESC, ITE.SEQUENCIA"),
        chave);
    if (!c.isEmpty())
      gravaValor(conv::Inteiro(c, "SEQUENCIA"), (num::Dec(conv::Numero(c, "VLRTOT")) - (somaGravada - total)).Arredonda(2).Valor(),
                 conv::Numero(c, "QTDNEG"));
  }
}

// ---- component stock ----------------------------------------------------------------------

void TdmSuvinilNotas::ValidaEstoqueComponente(db::DataSet& item) {
  if (conv::Inteiro(item, "ATUALESTOQUE") != -1 && conv::Texto(item, "RESERVA") != QLatin1String("S")) return;
  const int codProd = static_cast<int>(conv::Inteiro(item, "CODPROD"));
  const QString controle = item.FieldByName(QStringLiteral("CONTROLE")).AsString();
  const QString statusLote = conv::Texto(item, "STATUSLOTE");
  const TEstoqueValidado est =
      ValidaEstoque312(dm_.dba, conv::Inteiro(item, "CODEMP"), codProd, conv::Inteiro(item, "CODLOCALORIG"),
                       controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle,
                       statusLote.isEmpty() ? QStringLiteral("N") : statusLote);
  const double disponivel = est.quantidade;
  const QString modo = est.valEst;

  if (modo == QLatin1String("I")) {
    ui::ShowMessage(dmSuvinilNotas::kInativo);
    throw EAbort();
  }
  const double qtd = conv::Numero(item, "QTDNEG");
  if (!(qtd > disponivel)) return;
  const QString texto = QStringLiteral("Estoque insuficiente para \"%1\".").arg(codProd);
  if (modo == QLatin1String("A")) {
    if (Param.AceitaCSenha) {
      double liberado = item.FindField(QStringLiteral("PERCDESC")) ? conv::Numero(item, "PERCDESC") : 0;
      if (!DmEst().VerificaLiberacao(conv::Inteiro(item, "NUNOTA"), 10, liberado, qtd, 0, QStringLiteral("Est"),
                                     static_cast<int>(conv::Inteiro(item, "SEQUENCIA")), texto, true))
        throw Exception(dmSuvinilNotas::kNaoEfetivado);
      return;
    }
    if (ui::MessageDlg(texto + dmSuvinilNotas::kQuebra + QStringLiteral("Deseja efetivá-lo?"), ui::MsgDlgType::Confirmation,
                       ui::mbYesNo) != ui::mrYes)
      throw Exception(dmSuvinilNotas::kNaoEfetivado);
    return;
  }
  if (modo == QLatin1String("N")) return;
  throw Exception(texto + dmSuvinilNotas::kQuebra + QStringLiteral("Este item não será efetivado."));
}

// ---- print texts --------------------------------------------------------------------------

QList<QVariantMap> TdmSuvinilNotas::Componentes(qint64 nuNota, int sequencia) {
  QList<QVariantMap> comps = LinhasConsulta(
      dm_,
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.QTDNEG, PRO.DESCRPROD, PRO.MARCA"
                     " FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'D' AND ITE.SEQUENCIA <> :SEQUENCIA"
                     " AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"
                     "  AND VAR.SEQUENCIA = ITE.SEQUENCIA AND VAR.NUNOTAORIG = ITE.NUNOTA"
                     "  AND VAR.SEQUENCIAORIG = :SEQUENCIA)"
                     " ORDER BY ITE.SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  // Bases first (a varnish sorts as "BASE", the others by their first six
  // characters), then by description; sorted here so that both engines give
  // the same order.
  auto chave = [](const QVariantMap& c) {
    const QString d = conv::TextoBruto(c, "DESCRPROD");
    return d.startsWith(QLatin1String("VERNIZ")) ? QStringLiteral("BASE") : d.left(6);
  };
  std::stable_sort(comps.begin(), comps.end(), [&](const QVariantMap& a, const QVariantMap& b) {
    const QString ca = chave(a), cb = chave(b);
    if (ca != cb) return ca < cb;
    return conv::TextoBruto(a, "DESCRPROD") < conv::TextoBruto(b, "DESCRPROD");
  });
  return comps;
}

QString TdmSuvinilNotas::DescricaoBase(qint64 nuNota, int sequencia) {
  if (!VerificaDisponivel()) return QString();
  QString descr;
  for (const QVariantMap& c : Componentes(nuNota, sequencia))
    if (EhBase(conv::TextoBruto(c, "DESCRPROD"))) {
      descr = conv::TextoBruto(c, "DESCRPROD");
      break;
    }
  return PreencheDireita(descr, 40, QLatin1Char(' '));
}

QString TdmSuvinilNotas::DescricaoColorantes(qint64 nuNota, int sequencia) {
  if (!VerificaDisponivel()) return QString();
  const QList<QVariantMap> comps = Componentes(nuNota, sequencia);
  double qtdBase = 1;
  qsizetype inicio = 0;
  if (!comps.isEmpty() && EhBase(conv::TextoBruto(comps.first(), "DESCRPROD"))) {
    // A base without quantity counts as one unit (no division by zero).
    const double q = conv::Numero(comps.first(), "QTDNEG");
    if (q != 0) qtdBase = q;
    inicio = 1;
  }
  QStringList partes;
  for (qsizetype i = inicio; i < comps.size(); ++i) {
    const QVariantMap& c = comps.at(i);
    const QString descr = conv::TextoBruto(c, "DESCRPROD");
    const double porBase = conv::Numero(c, "QTDNEG") / qtdBase;
    QString codigo, quantidade;
    if (dmSuvinilNotas::MarcaCentesimal(conv::TextoBruto(c, "MARCA"))) {
      codigo = descr.mid(13, 2);
      quantidade = os::FormatFloat(QStringLiteral("##.#"), porBase / 0.000308).replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
      codigo = descr.mid(10, 2);
      quantidade = QString::number(static_cast<qint64>(Arredonda(porBase / 0.000154, 0)));
    }
    partes << codigo + QLatin1Char(' ') + quantidade;
  }
  QString texto = partes.join(QStringLiteral(", "));
  if (!texto.isEmpty()) texto = QLatin1Char('(') + texto + QLatin1Char(')');
  return PreencheDireita(texto, 60, QLatin1Char(' '));
}

// ---- note --------------------------------------------------------------------------------

bool TdmSuvinilNotas::NotaTemFormula(qint64 nuNota) {
  if (!VerificaDisponivel()) return false;
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                  " WHERE ITE.NUNOTA = :NUNOTA AND COALESCE(ITE.USOPROD, ' ') <> 'D' AND ") +
                       dmSuvinilNotas::kComCodigo +
                       QStringLiteral(" AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"
                                      "  AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA"
                                      "  AND VAR.SEQUENCIA <> ITE.SEQUENCIA)"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
      .isValid();
}

void TdmSuvinilNotas::AtualizaTriggersNota(qint64 nuNota) {
  // The engine's recomputation: the CFOP of every item, the taxes and the
  // header totals (VLRNOTA), inside the caller's transaction.
  RegistroDmNumeracao::Instancia().CalculaICMS(nuNota, 1);
}

void RegistraDmSuvinilNotas(TDmTSI& dm) {
  TDmTSI* p = &dm;
  RegistroDmSuvinil::Registra([p] { return new TdmSuvinilNotas(*p, p); });
}
