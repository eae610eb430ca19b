#include "platform/devices/BematechSimulada.h"

#include <QDir>
#include <QFile>

#include "platform/os/Codec.h"

namespace dispositivos {

namespace {

using num::Decimal;
using Args = ArgsFornecedor;
using Tipo = ArgFornecedor::Tipo;

QStringList Textos(const Args& a) {
  QStringList t;
  for (const ArgFornecedor& x : a) {
    switch (x.tipo) {
      case Tipo::Texto: t << os::FromCp1252(x.texto); break;
      case Tipo::Buffer: t << QStringLiteral("[%1]").arg(x.texto.size()); break;
      case Tipo::Inteiro: t << QString::number(x.inteiro); break;
      case Tipo::InteiroSai: t << QStringLiteral("[int]"); break;
      case Tipo::Nulo: t << QStringLiteral("nil"); break;
    }
  }
  return t;
}

QString Txt(const Args& a, int i) { return i < a.size() ? os::FromCp1252(a[i].texto) : QString(); }

// An amount written with the "," separator ("12,50") or without one (cents
// or thousandths, `casas` implied places).
Decimal Valor(const QString& texto, int casas) {
  if (texto.contains(QLatin1Char(',')))
    return Decimal::DeTextoSimples(texto.trimmed(), QLatin1Char(',')).value_or(Decimal());
  return Decimal::DeUnidades(texto.trimmed().toLongLong(), casas);
}

QString Digitos(Decimal v, int largura, int casas = 2) {
  return QString::number(v.EmUnidades(casas)).rightJustified(largura, QLatin1Char('0'));
}

QString Zeros(int n, int v) { return QString::number(v).rightJustified(n, QLatin1Char('0')); }

QString Preenche(const QString& t, int n) { return t.left(n).leftJustified(n, QLatin1Char(' ')); }

// The fields at 1-based positions in a text of `tamanho` zeros.
QString Posiciona(int tamanho, const QList<QPair<int, QString>>& campos) {
  QString s(tamanho, QLatin1Char('0'));
  for (const auto& [pos, texto] : campos) s.replace(pos - 1, texto.size(), texto);
  return s;
}

TEcfSimulado::Forma* AchaForma(TEcfSimulado& e, const QString& nome) {
  for (TEcfSimulado::Forma& f : e.Formas)
    if (f.nome.compare(nome.trimmed(), Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

}  // namespace

void DefineEcfSimulada(TBibliotecaSimulada& lib, TEcfSimulado& e, const QString& prefixo, const QString& generico,
                       std::function<void(ArgsFornecedor&)> acao) {
  TEcfSimulado* ecf = &e;
  const QString nomeCompleto = prefixo + generico;
  // Every function: recorded, answered from the script; its action runs only
  // when the code is 1.
  lib.Define(nomeCompleto, [ecf, generico, nomeCompleto, acao](Args& a) {
    ecf->Registra(nomeCompleto, Textos(a));
    const int codigo = ecf->Retorno(generico);
    if (codigo == 1 && acao) acao(a);
    return codigo;
  });
}

std::unique_ptr<TBibliotecaSimulada> CriaBematechSimulada(TEcfSimulado& e) {
  return CriaBibliotecaEcfSimulada(e, QStringLiteral("BEMAFI32.DLL"), QStringLiteral("Bematech_FI_"));
}

std::unique_ptr<TBibliotecaSimulada> CriaBibliotecaEcfSimulada(TEcfSimulado& e, const QString& arquivo,
                                                                 const QString& prefixo) {
  auto lib = std::make_unique<TBibliotecaSimulada>(arquivo);
  TEcfSimulado* ecf = &e;
  auto def = [&lib, ecf, prefixo](const char* nome, std::function<void(ArgsFornecedor&)> acao) {
    DefineEcfSimulada(*lib, *ecf, prefixo, QString::fromLatin1(nome), std::move(acao));
  };

  // ---- port and status ----
  def("AbrePortaSerial", nullptr);
  def("FechaPortaSerial", nullptr);
  def("HabilitaDesabilitaRetornoEstendidoMFD", nullptr);
  def("VerificaImpressoraLigada", nullptr);
  auto status = [ecf](Args& a) {
    a[0].inteiro = ecf->ACK;
    a[1].inteiro = ecf->ST1;
    a[2].inteiro = ecf->ST2;
    if (a.size() > 3) a[3].inteiro = ecf->ST3;
  };
  def("RetornoImpressora", status);
  def("RetornoImpressoraMFD", status);
  def("VerificaEstadoImpressora", status);
  def("VerificaEstadoImpressoraMFD", status);
  def("FlagsFiscais", [ecf](Args& a) { a[0].inteiro = ecf->Flags(); });
  def("VerificaEstadoGaveta", [ecf](Args& a) { a[0].inteiro = ecf->GavetaAberta ? 1 : 0; });
  def("LeArquivoRetorno", [ecf](Args& a) {
    a[0].Escreve(ecf->RespostaRede);
    if (!ecf->PastaArquivos.isEmpty()) QFile::remove(QDir(ecf->PastaArquivos).filePath(QStringLiteral("RETORNO.TXT")));
  });

  // ---- identification ----
  def("MarcaModeloTipoImpressoraMFD", [ecf](Args& a) {
    a[0].Escreve(ecf->Marca);
    a[1].Escreve(ecf->Modelo);
    a[2].Escreve(ecf->Tipo);
  });
  def("ModeloImpressora", [ecf](Args& a) {
    QString m = ecf->Modelo;
    a[0].Escreve(m.remove(QLatin1Char('-')).remove(QLatin1Char(' ')));
  });
  def("NumeroSerie", [ecf](Args& a) { a[0].Escreve(ecf->NumeroSerie.right(16)); });
  def("NumeroSerieMFD", [ecf](Args& a) { a[0].Escreve(ecf->NumeroSerie); });
  def("DataHoraGravacaoUsuarioSWBasicoMFAdicional", [ecf](Args& a) {
    a[0].Escreve(ecf->DataHoraSoftwareBasico);
    a[1].Escreve(ecf->DataHoraSoftwareBasico);
  });

  // ---- counters and totals ----
  def("NumeroCupom", [ecf](Args& a) { a[0].Escreve(Zeros(6, ecf->COO)); });
  def("ContadorCupomFiscalMFD", [ecf](Args& a) { a[0].Escreve(Zeros(6, ecf->CCF)); });
  def("NumeroOperacoesNaoFiscais", [ecf](Args& a) { a[0].Escreve(Zeros(6, ecf->GNF)); });
  def("ContadorComprovantesCreditoMFD", [ecf](Args& a) { a[0].Escreve(Zeros(4, ecf->CDC)); });
  def("ContadorRelatoriosGerenciaisMFD", [ecf](Args& a) { a[0].Escreve(Zeros(6, ecf->GRG)); });
  def("NumeroReducoes", [ecf](Args& a) { a[0].Escreve(Zeros(4, ecf->CRZ)); });
  def("SubTotal", [ecf](Args& a) { a[0].Escreve(Digitos(ecf->SubTotal, 14)); });
  def("GrandeTotal", [ecf](Args& a) { a[0].Escreve(Digitos(ecf->GrandeTotal, 18)); });
  def("VerificaTruncamento", [ecf](Args& a) { a[0].Escreve(ecf->Trunca ? QStringLiteral("1") : QStringLiteral("0")); });
  def("DataHoraImpressora", [ecf](Args& a) {
    a[0].Escreve(ecf->Agora().toString(QStringLiteral("ddMMyy")));
    a[1].Escreve(ecf->Agora().toString(QStringLiteral("HHmmss")));
  });
  def("DataMovimento", [ecf](Args& a) {
    a[0].Escreve(ecf->DataMovimento.isValid() ? ecf->DataMovimento.toString(QStringLiteral("ddMMyy"))
                                              : QStringLiteral("000000"));
  });
  auto dadosZ = [ecf](Args& a, bool mfd) {
    const QString data = ecf->DataUltimaReducao.isValid() ? ecf->DataUltimaReducao.toString(QStringLiteral("ddMMyy"))
                                                          : QStringLiteral("000000");
    const int tam = mfd ? 1278 : 631;
    a[0].Escreve(Posiciona(tam, {{1, ecf->CRZ > 0 ? QStringLiteral("01") : QStringLiteral("00")},
                                 {mfd ? 316 : 4, Digitos(ecf->GrandeTotalUltimaReducao, 18)},
                                 {mfd ? tam - 5 : 596, data}}));
  };
  def("DadosUltimaReducao", [dadosZ](Args& a) { dadosZ(a, false); });
  def("DadosUltimaReducaoMFD", [dadosZ](Args& a) { dadosZ(a, true); });
  def("VerificaTotalizadoresParciais", [ecf](Args& a) {
    a[0].Escreve(Posiciona(445, {{398, Digitos(ecf->TotalSangria, 14)}, {413, Digitos(ecf->TotalSuprimento, 14)}}));
  });
  def("VerificaFormasPagamento", [ecf](Args& a) {
    // Entries of 58 characters: name (16), amount received (20), amount of
    // the last coupon (20), linked-receipt flag, separator.
    QString t;
    for (const TEcfSimulado::Forma& f : ecf->Formas)
      t += Preenche(f.nome, 16) + Digitos(f.valor, 20) + Digitos(Decimal(), 20) + (f.tef ? u'1' : u'0') + u',';
    if (ecf->InformaTroco) t += Preenche(QStringLiteral("Troco"), 16) + Digitos(ecf->Troco, 20) + Digitos(Decimal(), 20) + QStringLiteral("0,");
    a[0].Escreve(t);
  });
  def("ValorFormaPagamento", [ecf](Args& a) {
    const TEcfSimulado::Forma* f = AchaForma(*ecf, Txt(a, 0));
    a[1].Escreve(Digitos(f ? f->valor : Decimal(), 14));
  });

  // ---- tables ----
  def("RetornoAliquotas", [ecf](Args& a) {
    QStringList r;
    for (const QString& c : ecf->Aliquotas) r << c.mid(1);
    a[0].Escreve(r.join(QLatin1Char(',')));
  });
  def("VerificaIndiceAliquotasIss", [ecf](Args& a) {
    QStringList r;
    for (int i = 0; i < ecf->Aliquotas.size(); ++i)
      if (ecf->Aliquotas[i].startsWith(QLatin1Char('S'))) r << Zeros(2, i + 1);
    a[0].Escreve(r.join(QLatin1Char(',')));
  });
  def("ProgramaAliquota", [ecf](Args& a) {
    ecf->Aliquotas << (a[1].inteiro == 1 ? QStringLiteral("S") : QStringLiteral("T")) + Txt(a, 0).rightJustified(4, u'0');
  });
  def("VerificaFormasPagamentoMFD", [ecf](Args& a) {
    QString t;
    for (const TEcfSimulado::Forma& f : ecf->Formas)
      t += Preenche(f.nome, 16) + QString(28, u'0') + (f.tef ? u'1' : u'0') + u',';
    a[0].Escreve(t);
  });
  def("ProgramaFormaPagamentoMFD", [ecf](Args& a) { ecf->Formas.append({Txt(a, 0), Txt(a, 1) == u"1", {}}); });
  def("NomeiaTotalizadorNaoSujeitoIcms", [ecf](Args& a) { ecf->TotalizadoresNaoFiscais << Txt(a, 1); });
  auto totalizadores = [ecf](Args& a) {
    a[0].Escreve((QStringList{QStringLiteral("Sangria"), QStringLiteral("Suprimento")} + ecf->TotalizadoresNaoFiscais)
                     .join(QLatin1Char(',')));
  };
  def("VerificaTotalizadoresNaoFiscais", totalizadores);
  def("VerificaTotalizadoresNaoFiscaisMFD", totalizadores);
  def("VerificaRelatorioGerencialMFD", [ecf](Args& a) {
    QStringList r;
    for (int i = 0; i < ecf->RelatoriosGerenciais.size(); ++i)
      r << Zeros(2, i + 1) + QStringLiteral("00") + Preenche(ecf->RelatoriosGerenciais[i], 17);
    a[0].Escreve(r.join(QLatin1Char(',')));
  });
  def("NomeiaRelatorioGerencialMFD", [ecf](Args& a) { ecf->RelatoriosGerenciais << Txt(a, 1); });
  for (const char* n : {"ProgramaArredondamento", "ProgramaTruncamento", "ProgramaHorarioVerao", "ProgramaMoedaSingular",
                        "ProgramaMoedaPlural"})
    def(n, nullptr);

  // ---- the coupon ----
  auto abre = [ecf](Args& a) { ecf->AbreCupomDia(Txt(a, 0)); };
  def("AbreCupom", abre);
  def("AbreCupomMFD", abre);
  def("VendeItemDepartamento", [ecf](Args& a) {
    // code, description, tax, unit price (3 places), quantity (3 places),
    // surcharge, discount, department, unit
    const Decimal preco = Valor(Txt(a, 3), 3), qtd = Valor(Txt(a, 4), 3);
    const Decimal total = ecf->VendeItemDia(Txt(a, 2), preco, qtd, Valor(Txt(a, 5), 2), Valor(Txt(a, 6), 2),
                                            Txt(a, 0), Txt(a, 1), Txt(a, 8));
    ecf->Imprime({QStringLiteral("%1 %2 %3 %4 x %5 %6").arg(Txt(a, 0), Txt(a, 1), Txt(a, 8), qtd.Texto(3),
                                                             preco.Texto(3), total.Texto(2)) +
                  QStringLiteral(" ") + Txt(a, 2)});
  });
  def("CancelaItemGenerico", [ecf](Args& a) {
    ecf->CancelaItemDia(Txt(a, 0).trimmed().toInt());
    ecf->Imprime({QStringLiteral("ITEM CANCELADO ") + Txt(a, 0)});
  });
  def("CancelaItemAnterior", [ecf](Args&) {
    ecf->CancelaItemDia(0);
    ecf->Imprime({QStringLiteral("ITEM ANTERIOR CANCELADO")});
  });
  auto inicia = [ecf](Args& a) {
    // "A"/"D" (surcharge or discount), "$"/"%", the amount ("4,99").
    const Decimal v = Valor(Txt(a, 2), 2);
    const Decimal ajuste = Txt(a, 1) == u"%" ? (ecf->SubTotal * v / Decimal::Inteiro(100)).Arredonda(2) : v;
    ecf->AjustaCupomDia(Txt(a, 0) == u"D" ? -ajuste : ajuste);
    ecf->FechamentoIniciado = true;
    ecf->Imprime({QStringLiteral("TOTAL R$ ") + ecf->SubTotal.Texto(2)});
  };
  def("IniciaFechamentoCupom", inicia);
  def("IniciaFechamentoCupomMFD", inicia);
  auto paga = [ecf](Args& a) {
    const Decimal v = Valor(Txt(a, 1), 2);
    TEcfSimulado::Forma* f = AchaForma(*ecf, Txt(a, 0));
    if (f) f->valor += v;
    ecf->PagaCupomDia(Txt(a, 0), v);
    ecf->Imprime({Txt(a, 0) + QStringLiteral(" ") + v.Texto(2)});
  };
  def("EfetuaFormaPagamento", paga);
  def("EfetuaFormaPagamentoMFD", paga);
  def("TerminaFechamentoCupom", [ecf](Args& a) {
    ecf->FechaCupomDia();
    ecf->Imprime(Txt(a, 0).split(QStringLiteral("\r\n")));
  });
  def("FechaCupom", [ecf](Args& a) {
    ecf->FechaCupomDia();
    ecf->Imprime({Txt(a, 0) + QStringLiteral(" ") + Txt(a, 4)});
  });
  def("FechaCupomResumido", [ecf](Args& a) {
    ecf->FechaCupomDia();
    ecf->Imprime({Txt(a, 0)});
  });
  auto cancela = [ecf](Args&) {
    ++ecf->COO;
    ecf->CancelaCupomDia();
    ecf->Imprime({QStringLiteral("CUPOM FISCAL CANCELADO")});
  };
  def("CancelaCupom", cancela);
  def("CancelaCupomMFD", cancela);
  def("CupomAdicionalMFD", [ecf](Args&) { ecf->Imprime({QStringLiteral("CUPOM ADICIONAL")}); });

  // ---- non-fiscal documents and cash ----
  def("RecebimentoNaoFiscal", [ecf](Args& a) {
    ecf->NaoFiscalDia(Txt(a, 0), Valor(Txt(a, 1), 2));
    ecf->Imprime({QStringLiteral("RECEBIMENTO NAO FISCAL %1 %2 %3").arg(Txt(a, 0), Txt(a, 1), Txt(a, 2))});
  });
  def("AberturaDoDia", [ecf](Args& a) { ecf->Imprime({QStringLiteral("ABERTURA DO DIA ") + Txt(a, 0)}); });
  def("FechamentoDoDia", [ecf](Args&) { ecf->Imprime({QStringLiteral("FECHAMENTO DO DIA")}); });
  def("Sangria", [ecf](Args& a) {
    ecf->NaoFiscalDia(QStringLiteral("Sangria"), Valor(Txt(a, 0), 2));
    ecf->Imprime({QStringLiteral("SANGRIA ") + Txt(a, 0)});
  });
  def("Suprimento", [ecf](Args& a) {
    const Decimal v = Valor(Txt(a, 0), 2);
    ecf->NaoFiscalDia(QStringLiteral("Suprimento"), v);
    if (TEcfSimulado::Forma* f = AchaForma(*ecf, Txt(a, 1))) f->valor += v;
    ecf->Imprime({QStringLiteral("SUPRIMENTO ") + Txt(a, 0) + QStringLiteral(" ") + Txt(a, 1)});
  });
  def("LeituraX", [ecf](Args&) { ecf->LeituraXDia(); });
  def("ReducaoZ", [ecf](Args&) { ecf->ReducaoZDia(); });
  def("AcionaGaveta", [ecf](Args&) { ecf->GavetaAberta = true; });
  def("AcionaGuilhotinaMFD", nullptr);
  auto bloco = [ecf](Args& a) { ecf->Imprime(Txt(a, 0).split(QStringLiteral("\r\n"))); };
  def("RelatorioGerencial", bloco);
  def("AbreRelatorioGerencialMFD", [ecf](Args&) {
    ++ecf->COO;
    ++ecf->GRG;
    ecf->DocumentoDoDia(QStringLiteral("RG"));
  });
  def("FechaRelatorioGerencial", nullptr);
  auto vinculado = [ecf](Args&) {
    ++ecf->COO;
    ++ecf->GNF;
    ++ecf->CDC;
    ecf->DocumentoDoDia(QStringLiteral("CC"));
  };
  def("AbreComprovanteNaoFiscalVinculado", vinculado);
  def("AbreComprovanteNaoFiscalVinculadoMFD", vinculado);
  def("UsaComprovanteNaoFiscalVinculado", bloco);
  def("FechaComprovanteNaoFiscalVinculado", nullptr);
  def("ImprimeCheque", nullptr);
  def("ImprimeChequeMFD", nullptr);
  def("CodigoBarrasEAN13MFD", nullptr);

  // ---- readings and files ----
  auto leitura = [ecf](Args&) {
    ecf->EscreveArquivo(QStringLiteral("STATUS.TXT"), QStringLiteral("1"));
    ecf->EscreveArquivo(QStringLiteral("RETORNO.TXT"), ecf->LeituraMemoriaFiscal);
  };
  for (const char* n : {"LeituraMemoriaFiscalSerialData", "LeituraMemoriaFiscalSerialDataMFD",
                        "LeituraMemoriaFiscalSerialReducao", "LeituraMemoriaFiscalSerialReducaoMFD"})
    def(n, leitura);
  for (const char* n : {"LeituraMemoriaFiscalData", "LeituraMemoriaFiscalDataMFD", "LeituraMemoriaFiscalReducao",
                        "LeituraMemoriaFiscalReducaoMFD"})
    def(n, [ecf](Args&) { ecf->Imprime({QStringLiteral("LEITURA DA MEMORIA FISCAL")}); });
  // The records of a text given to the simulator, else those of the day it
  // reduced last.
  auto registros = [ecf](Args&) {
    ecf->EscreveArquivo(QStringLiteral("RETORNO.TXT"), !ecf->Registros60.isEmpty()
                                                           ? ecf->Registros60
                                                           : ecf->RegistrosTipo60Dia().join(QStringLiteral("\r\n")));
  };
  def("RegistrosTipo60", registros);
  def("DadosSintegra", registros);
  def("DownloadMFD", [ecf](Args& a) {
    QFile f(Txt(a, 0));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      f.write(os::ToCp1252(QStringLiteral("MFD %1 %2 %3\r\n").arg(Txt(a, 1), Txt(a, 2), Txt(a, 3))));
  });
  def("FormatoDadosMFD", [ecf](Args& a) {
    QFile f(Txt(a, 1));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      f.write(os::ToCp1252(QStringLiteral("MFD FORMATADA %1 %2\r\n").arg(Txt(a, 4), Txt(a, 5))));
  });
  def("GeraRegistrosCAT52MFD", nullptr);
  // The electronic file of the day it reduced last, under the name the PAF
  // rules give it (not when the day's records were given as a text).
  def("GeraRegistrosCAT52MFDEx", [ecf](Args& a) {
    const QString nome = ecf->NomeArquivoEletronicoDia();
    a[2].Escreve(QDir(ecf->PastaArquivos)
                     .filePath(ecf->EscreveArquivoEletronicoDia(nome) ? nome : QStringLiteral("CAT52.TXT")));
  });
  def("GeraRelatorioSintegraMFD", nullptr);
  def("ArquivoMFD", nullptr);
  def("EspelhoMFD", nullptr);
  return lib;
}

}  // namespace dispositivos
