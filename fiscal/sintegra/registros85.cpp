// Registers 85 (export declarations registered in the period) and 86 (the
// goods received for export that indirect exports consumed). Their lines
// go after register 75.
#include "base/DmTSI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"

namespace sintegra {

namespace {
namespace registros85 {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }
TDateTime Dia(const QVariantMap& l, const char* c) {
  const QDate d = conv::DiaDe(l.value(QLatin1String(c)));
  return d.isValid() ? os::FromQDate(d) : 0;
}

}  // namespace registros85
}  // namespace

int TGeradorSintegra::GeraRegistro85() {
  using namespace registros85;
  const QString tipo = QStringLiteral("85");
  Progresso(tipo, QString());
  // Declarations after this day carry their nature and registration date.
  const TDateTime corte = os::EncodeDate(2005, 6, 30);
  int n = 0;
  for (const QVariantMap& l : consultas_->Reg85(o_.Empresa, o_.Inicio, o_.Fim)) {
    const TDateTime declaracao = Dia(l, "DTDECLARACAO");
    const bool recente = declaracao > corte;
    const QString numero = Numero6(Int(l, "NUMNOTA"));
    const QString linha =
        tipo + ZerosEsquerda(Txt(l, "NRODECLARACAO"), 11) + DataOuZeros(declaracao) +
        (recente ? AlinhaEsquerda(Txt(l, "NATUREZA"), 1) : QStringLiteral("S")) + ZerosEsquerda(Txt(l, "NRORE"), 12) +
        DataOuZeros(Dia(l, "DTRE")) + AlinhaEsquerda(Txt(l, "NROCONHEC"), 16) + DataOuZeros(Dia(l, "DTCONHEC")) +
        IntToStrZero(Int(l, "TIPOCONHEC"), 2) + IntToStrZero(Int(l, "CODPAISFIS"), 4) +
        (recente ? QStringLiteral("00000000") : ZerosEsquerda(Txt(l, "NROCOMPROVANTE"), 8)) +
        DataOuZeros(recente ? Dia(l, "DTAVERBACAO") : Dia(l, "DTCOMPROVANTE")) + numero + DataOuZeros(Dia(l, "DTDOC")) +
        AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOC"))), 2) +
        AlinhaEsquerda(conv::TextoBruto(l, "SERIENOTA").trimmed(), 3) + Espacos(19);
    Adia(tipo, linha);
    Progresso(tipo, numero);
    ++n;
  }
  return n;
}

int TGeradorSintegra::GeraRegistro86() {
  using namespace registros85;
  const QString tipo = QStringLiteral("86");
  Progresso(tipo, QString());
  int n = 0;
  for (const QVariantMap& l : consultas_->Reg86(o_.Empresa, o_.Inicio, o_.Fim)) {
    Decimal qtd = Val(l, "QTDATENDIDA").Trunca(3);
    if (qtd.Zero()) qtd = Decimal::DeUnidades(1, 3);
    const Decimal unitario = Val(l, "VLRUNIT");
    const Decimal total = (unitario * qtd).Arredonda(2);
    const qint64 codProd = Int(l, "CODPROD");
    const QString codigo = CodigoProdutoArquivo(QString::number(codProd));
    RegistraProduto75(codProd, codigo.trimmed());
    const QString insc = Txt(l, "IDENTINSCESTAD");
    const bool isento = (Txt(l, "TIPPESSOA") == QLatin1String("F") && Txt(l, "CLASSIFICMS") != QLatin1String("P")) ||
                        EhIsento(insc);
    const QString numero = Numero6(Int(l, "NUMNOTA"));
    const QString linha = tipo + ZerosEsquerda(Txt(l, "NRORE"), 12) + DataOuZeros(Dia(l, "DTRE")) +
                          ZerosEsquerda(SoNumerosPR(Txt(l, "CGC_CPF")), 14) +
                          AlinhaEsquerda(isento ? QStringLiteral("ISENTO") : SoNumerosPR(insc), 14) +
                          AlinhaEsquerda(Txt(l, "UF"), 2) + numero + DataOuZeros(Dia(l, "DTDOC")) +
                          AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOC"))), 2) +
                          AlinhaEsquerda(conv::TextoBruto(l, "SERIENOTA").trimmed(), 3) + codigo +
                          Mascara(qtd, 8, 3) + Mascara(unitario, 10, 2) + Mascara(total, 10, 2) +
                          (Int(l, "RELACAO") > 1 ? QStringLiteral("1") : QStringLiteral("0")) + Espacos(5);
    Adia(tipo, linha);
    Progresso(tipo, numero);
    ++n;
  }
  return n;
}

}  // namespace sintegra
