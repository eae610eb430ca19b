// The register-88 records of a period without movement (88SME, 88SMS) and
// of the substitution extensions: the ST inventory (88SP02) and the goods,
// transport and restitution entries (88SP03 to 88SP05).
#include "base/DmTSI.h"
#include "base/dadosforms.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/Exception.h"

namespace sintegra {

namespace {
namespace registros88sp {

Decimal ValSP(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString TxtSP(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
qint64 IntSP(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }
TDateTime DiaSP(const QVariantMap& l, const char* c) {
  const QVariant v = l.value(QLatin1String(c));
  return conv::Nulo(v) ? 0 : os::FromQDateTime(v.toDateTime());
}
QString Taxa(Decimal v) { return Mascara(v.Arredonda(2), 2, 2); }
// "1" own goods in own power, "2" own goods held by another, "3" another's
// goods held by the company.
QString PosseSP2(const QString& tipo, qint64 codParc) {
  if (tipo != QLatin1String("P")) return QStringLiteral("3");
  return codParc != 0 ? QStringLiteral("2") : QStringLiteral("1");
}

}  // namespace registros88sp
}  // namespace

int TGeradorSintegra::GeraRegistro88SM(const QString& tipo, const QString& cnpj, bool houve60, const QString& uf,
                                       const QString& ie) {
  if (tipo == QLatin1String("S") && houve60) return 0;
  Progresso(QStringLiteral("88"), QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, true, true, o_.UF, false};
  if (consultas_->ContaMovimento88(f, tipo) != 0) return 0;
  const QString texto = tipo == QLatin1String("E") ? QStringLiteral("Sem Movimento de Entradas")
                                                   : QStringLiteral("Sem Movimento de Saídas");
  const QString l = QStringLiteral("88SM") + tipo + cnpj + (uf == QLatin1String("MS") ? ie : QString()) +
                    AlinhaEsquerda(texto, 34);
  Grava(QStringLiteral("88SM"), AlinhaEsquerda(l, 126), QString(), 126);
  return 1;
}

int TGeradorSintegra::GeraRegistro88SP2(const QString& cnpj, const QString& ie, const QString& uf) {
  using namespace registros88sp;
  Q_UNUSED(cnpj);
  Q_UNUSED(ie);
  Progresso(QStringLiteral("88SP2"), QString());
  int n = 0;
  for (const QVariantMap& r : consultas_->Reg74(o_.Empresa, o_.DataInventario, false)) {
    const qint64 prod = IntSP(r, "CODPROD"), parc = IntSP(r, "CODPARC");
    const QVariantMap p = consultas_->Produto(o_.Empresa, prod);
    const Decimal qtd = ValSP(r, "QTDEST");
    const Decimal custo = CustoInventario(o_.Empresa, prod, conv::TextoBruto(r, "CONTROLE"),
                                          static_cast<int>(IntSP(r, "CODLOCAL")));
    const QString posse = PosseSP2(TxtSP(r, "TIPO"), parc);
    QString doc = QStringLiteral("00000000000000"), insc = QString(14, QLatin1Char(' ')), ufDet = AlinhaEsquerda(uf, 2);
    if (posse != QLatin1String("1")) {
      const TParceiroArquivo d = DadosParceiro(parc);
      doc = ZerosEsquerda(SoNumerosPR(d.CNPJ), 14);
      insc = EhIsento(d.IE) ? AlinhaEsquerda(QStringLiteral("ISENTO"), 14) : AlinhaEsquerda(SoNumerosPR(d.IE), 14);
      ufDet = AlinhaEsquerda(d.UF, 2);
    }
    const QString l = QStringLiteral("88SP02") + DataArquivo(o_.DataInventario) +
                      CodigoProdutoArquivo(QString::number(prod)) +
                      AlinhaEsquerda(TiraAcentos(TxtSP(p, "DESCRPROD")), 53).left(53) +
                      AlinhaEsquerda(TxtSP(p, "CODVOL"), 6).left(6) + Mascara(qtd, 10, 3) + Mascara(custo, 11, 2) +
                      Mascara(custo * qtd, 11, 2) + posse + doc + insc + ufDet;
    Grava(QStringLiteral("88SP02"), l, QString::number(prod), 157);
    ++n;
  }
  return n;
}

QString TGeradorSintegra::InicioLinha88SP(const QVariantMap& g, TParceiroArquivo& par) {
  using namespace registros88sp;
  par = IdentificaParceiro(TxtSP(g, "EMPPARC"), TxtSP(g, "ORIGEM"), IntSP(g, "CODPARC"));
  return par.CNPJ + par.IE + DataArquivo(DiaSP(g, "DHMOV")) + par.UF +
         AlinhaEsquerda(ModeloFiscal(static_cast<int>(IntSP(g, "CODMODDOC"))), 2) +
         AlinhaEsquerda(SerieNota(TxtSP(g, "SERIENOTA")), 3).left(3) + Numero6(IntSP(g, "NUMNOTA")) +
         IntToStrZero(IntSP(g, "CODCFO"), 4);
}

int TGeradorSintegra::GeraRegistro88SP3() {
  using namespace registros88sp;
  Progresso(QStringLiteral("88SP3"), QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, true, true, o_.UF, false};
  int n = 0;
  for (const QVariantMap& g : consultas_->EntradasSP88(f, {1, 4, 6, 21, 22, 55}, true, false)) {
    TParceiroArquivo par;
    const QString inicio = InicioLinha88SP(g, par);
    const qint64 nuNota = IntSP(g, "NUNOTA");
    const QString emitente = EmitenteDocumento(TxtSP(g, "ENTSAI"), nuNota, TxtSP(g, "ORIGEM"));
    const QString situacao = nuNota < 0 ? QStringLiteral("S") : QStringLiteral("N");
    const QString ufOrig = TxtSP(g, "UFORIGEM"), ufDest = TxtSP(g, "UFDESTINO");
    const Decimal aliq = ValSP(g, "ALIQICMS");
    const auto grava = [&](const QVariantMap& v, const QString& beneficio, const QString& interna, const QString& micro) {
      const QString l = QStringLiteral("88SP03") + inicio + emitente + Mascara(ValSP(v, "VLRCTB"), 11, 2) +
                        Mascara(ValSP(v, "BASEICMS"), 11, 2) + Mascara(ValSP(v, "VLRICMS"), 11, 2) +
                        Mascara(ValSP(v, "ISENTASICMS"), 11, 2) + Mascara(ValSP(v, "OUTRASICMS"), 11, 2) +
                        Taxa(aliq) + situacao + beneficio + interna + DataArquivo(DiaSP(g, "DTDOC")) + micro;
      Grava(QStringLiteral("88SP03"), l, QString::number(IntSP(g, "NUMNOTA")), 144);
      ++n;
    };
    if (ufOrig != ufDest && ufOrig != QLatin1String("EX")) {
      const QString interna = Taxa(consultas_->AliquotaInterna(ufDest));
      const QString micro = consultas_->MicroEmpresa(IntSP(g, "CODPARC")) ? QStringLiteral("1") : QStringLiteral("2");
      const QList<QVariantMap> partes =
          consultas_->BeneficiosSP88(nuNota, IntSP(g, "CODCFO"), aliq.Valor(), o_.GruposICMS88SP3);
      if (partes.isEmpty()) grava(g, QStringLiteral("2"), interna, micro);
      for (const QVariantMap& p : partes) grava(p, TxtSP(p, "BENEFICIO"), interna, micro);
    } else {
      grava(g, QStringLiteral("0"), QStringLiteral("0000"), QStringLiteral("0"));
    }
  }
  return n;
}

int TGeradorSintegra::GeraRegistro88SP4() {
  using namespace registros88sp;
  Progresso(QStringLiteral("88SP4"), QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, true, true, o_.UF, false};
  int n = 0;
  for (const QVariantMap& g : consultas_->EntradasSP88(f, {7, 8, 9, 10, 11, 26, 57}, true, false)) {
    TParceiroArquivo par;
    const QString inicio = InicioLinha88SP(g, par);
    const qint64 nuNota = IntSP(g, "NUNOTA");
    const QString ufOrig = TxtSP(g, "UFORIGEM"), ufDest = TxtSP(g, "UFDESTINO");
    QString interna = QStringLiteral("0000"), micro = QStringLiteral("0");
    if (ufOrig != ufDest && ufOrig != QLatin1String("EX")) {
      interna = Taxa(consultas_->AliquotaInterna(ufDest));
      micro = consultas_->MicroEmpresa(IntSP(g, "CODPARC")) ? QStringLiteral("1") : QStringLiteral("2");
    }
    // Freight paid by the sender, unless the note entered here says FOB.
    QString frete = QStringLiteral("1");
    if (TxtSP(g, "ORIGEM") == QLatin1String("E") && consultas_->CifFob(nuNota) != QLatin1String("C"))
      frete = QStringLiteral("2");
    const QString l = QStringLiteral("88SP04") + inicio + Mascara(ValSP(g, "VLRCTB"), 11, 2) +
                      Mascara(ValSP(g, "BASEICMS"), 12, 2) + Mascara(ValSP(g, "VLRICMS"), 12, 2) +
                      Mascara(ValSP(g, "ISENTASICMS"), 12, 2) + Mascara(ValSP(g, "OUTRASICMS"), 12, 2) + frete +
                      (nuNota < 0 ? QStringLiteral("S") : QStringLiteral("N")) + Taxa(ValSP(g, "ALIQICMS")) +
                      interna + DataArquivo(DiaSP(g, "DTDOC")) + micro;
    Grava(QStringLiteral("88SP04"), l, QString::number(IntSP(g, "NUMNOTA")), 147);
    ++n;
  }
  return n;
}

int TGeradorSintegra::GeraRegistro88SP5() {
  using namespace registros88sp;
  Progresso(QStringLiteral("88SP05"), QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, true, true, o_.UF, false};
  int n = 0;
  for (const QVariantMap& g : consultas_->EntradasSP88(f, {1, 4, 6, 21, 22, 55}, false, true)) {
    TParceiroArquivo par;
    const QString l = QStringLiteral("88SP05") + InicioLinha88SP(g, par) +
                      QString::number(o_.SituacaoSP5 == 1 ? 1 : 0) + DataArquivo(DiaSP(g, "DTDOC")) +
                      QString(58, QLatin1Char(' '));
    Grava(QStringLiteral("88SP05"), l, QString::number(IntSP(g, "NUMNOTA")), 126);
    ++n;
  }
  return n;
}

}  // namespace sintegra

namespace sintegra {

namespace {
namespace registros88sp {

QString Texto(const QString& t, int largura) { return AlinhaEsquerda(t, largura).left(largura); }

}  // namespace registros88sp
}  // namespace

QString CRCContador(const QVariantMap& emp) {
  const QString uf = conv::Texto(emp, "UFCRCCONTADOR").trimmed();
  const QString crc = conv::Texto(emp, "CRCCONTADOR");
  return uf.isEmpty() ? AlinhaEsquerda(crc, 10).left(10) : AlinhaEsquerda(uf, 2).left(2) + AlinhaEsquerda(crc, 8).left(8);
}

bool SoftwareHouse88Definida(TDmTSI& dm) {
  for (const char* chave : {"DV_SINT88SFNOM", "DV_SINT88SFCGC", "DV_SINT88SFCON", "DV_SINT88SFTEL"})
    if (dm.ParamTexto(QLatin1String(chave)).trimmed().isEmpty()) return false;
  return true;
}

int TGeradorSintegra::GeraRegistro88EC() {
  using namespace registros88sp;
  Progresso(QStringLiteral("88Contador"), QString());
  const QVariantMap emp = consultas_->Contador(o_.Empresa);
  const QString l = QStringLiteral("88EC") + Texto(conv::Texto(emp, "NOMECONTADOR"), 39) +
                    Texto(conv::Texto(emp, "CPFCONTADOR"), 11) + CRCContador(emp) +
                    Texto(conv::Texto(emp, "TELCONTADOR"), 11) + Texto(conv::Texto(emp, "EMAILCONTADOR"), 50) +
                    // The change mark is kept as the moment of the change here.
                    (conv::Nulo(emp.value(QStringLiteral("ALTCONTADOR"))) ? QStringLiteral("1") : QStringLiteral("0"));
  Grava(QStringLiteral("88EC"), l, QString(), 126);
  return 1;
}

int TGeradorSintegra::GeraRegistro88SF() {
  using namespace registros88sp;
  Progresso(QStringLiteral("88Software"), QString());
  if (!SoftwareHouse88Definida(dm_))
    throw Exception(QStringLiteral("O registro 88SF exige a identificação da software house nos parâmetros "
                                   "DV_SINT88SFNOM, DV_SINT88SFCGC, DV_SINT88SFCON e DV_SINT88SFTEL."));
  const QString l = QStringLiteral("88SF") + Texto(dm_.ParamTexto(QStringLiteral("DV_SINT88SFNOM")), 35) +
                    ZerosEsquerda(SoNumeros(dm_.ParamTexto(QStringLiteral("DV_SINT88SFCGC"))), 14) +
                    ZerosEsquerda(SoNumeros(dm_.ParamTexto(QStringLiteral("DV_SINT88SFTEL"))), 22) +
                    Texto(dm_.ParamTexto(QStringLiteral("DV_SINT88SFCON")), 50) + QStringLiteral("1");
  Grava(QStringLiteral("88SF"), l, QString(), 126);
  return 1;
}

}  // namespace sintegra
