#include "pos/module/ecfPadrao.h"

#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/rotinas.h"
#include "platform/os/Codec.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/module/dmEcfPonto.h"
#include "pos/tef/mensagemTEF.h"

namespace ecfPadrao {

const QString kPerguntaRetentativa =
    QStringLiteral("A impressora fiscal não está respondendo.\r\n\r\nDeseja tentar novamente ?");

std::map<int, FabricaCartaoPdv>& FabricasCartao() {
  static std::map<int, FabricaCartaoPdv> f;
  return f;
}

// Input is blocked while the printer works and let go however it ends.
struct EntradaBloqueadaAqui {
  EntradaBloqueadaAqui() { BloqueiaEntrada(); }
  ~EntradaBloqueadaAqui() { LiberaEntrada(); }
};

int HoraInteira(const QTime& t) { return t.hour() * 10000 + t.minute() * 100 + t.second(); }

}  // namespace ecfPadrao

using namespace ecfPadrao;

void pos::RegistraCartaoPdv(int tipoTEF, FabricaCartaoPdv fabrica) { FabricasCartao()[tipoTEF] = std::move(fabrica); }
std::unique_ptr<ICartaoPdv> pos::CriaCartaoPdv(int tipoTEF) {
  const auto f = FabricasCartao().find(tipoTEF);
  return f != FabricasCartao().end() && f->second ? f->second() : nullptr;
}

TdmEcfPadrao::TdmEcfPadrao(QObject* owner) : TdmEcfVex(owner) {
  // The point of sale's floating message window.
  MostraMensagem = [](const QString& texto) { tef::MostraMensagemTEF(texto); };
  MostraMensagemTempo = [](const QString& texto, int segundos) { tef::MostraMensagemTEFTempo(texto, segundos, 500); };
  FechaMensagem = [] { tef::FechaMensagemTEF(); };
}
TdmEcfPadrao::~TdmEcfPadrao() = default;

TEcf& TdmEcfPadrao::Driver() {
  if (!ecf_) throw Exception(QStringLiteral("A impressora fiscal não foi iniciada."));
  return *ecf_;
}

// ---- the retry rule ----------------------------------------------------------------------------

bool TdmEcfPadrao::PerguntaRetentativa() {
  LiberaEntrada();
  LimpaTeclado();
  return ui::MessageDlg(kPerguntaRetentativa, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
}

bool TdmEcfPadrao::ComRetentativa(const std::function<void()>& operacao, bool fechaMensagem) {
  for (;;) {
    try {
      EntradaBloqueadaAqui bloqueio;
      operacao();
      return true;
    } catch (const EComunicationErrorEcf&) {
      if (fechaMensagem) Fecha();
      if (!PerguntaRetentativa()) {
        Interrompido = true;
        return false;
      }
      if (fechaMensagem) Mensagem(MensagemAguarde());
    }
  }
}

bool TdmEcfPadrao::AteConseguir(const std::function<bool()>& operacao) {
  for (;;) {
    for (int tentativa = 0; tentativa < kTentativasSemPerguntar; ++tentativa) {
      bool ok = false;
      if (!ComRetentativa([&] { ok = operacao(); })) return false;
      if (ok) return true;
    }
    Fecha();
    if (!PerguntaRetentativa()) {
      Interrompido = true;
      return false;
    }
  }
}

// ---- the driver --------------------------------------------------------------------------------

void TdmEcfPadrao::CarregaECF(const TEcfParams& params) {
  // The card receipts and pending transactions: the settings-store value
  // "PastaTEF" of section "ECF", else "TEF" in the program folder.
  const QString pasta = os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("PastaTEF"));
  PastaTEF = (pasta.isEmpty() ? QDir(os::ProgramFolder()).filePath(QStringLiteral("TEF")) : pasta) + QLatin1Char('/');
  if (!QDir().mkpath(PastaTEF)) throw Exception(QStringLiteral("Erro criando diretório temporário do TEF."));
  Interrompido = false;
  ImprimeCupomAdicional = params.ImprimeCupomAdicional;
  CaminhoArquivoRetornoECF = params.CaminhoArquivoRetorno;
  ViasComprovante = params.ViasTEF > 0 ? params.ViasTEF : 1;
  LinhasMinimas = params.LinhasAvanco;
  TipoTEF = params.TipoTEF;
  if (!Cartao) {
    Cartao = pos::CriaCartaoPdv(TipoTEF);
    // The card-client library prints one copy of its receipts, which carry
    // both copies with their own blank lines.
    if (TipoTEF == 2 && Cartao) {
      ViasComprovante = 1;
      LinhasMinimas = 0;
    }
  }
  if (TipoTEF == 1 && Cartao)
    Cartao->RecuperaPendente();
  else
    FinalizaPendencias();
  switch (params.Marca) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
      ecf_ = TdmEcfPonto::CriaDriver(params);
      break;
    default:
      throw Exception(QStringLiteral("Tipo de ECF inválido."));
  }
  ecf_->OnPagamento = [this](TEcfPagamento& p) { RegistraPagamento(p); };
  ecf_->OnCancelaCupom = [this] { RegistraCancelamento(); };
  if (OnLoadPropertyECF) OnLoadPropertyECF();
}

// ---- documents -------------------------------------------------------------------------------

void TdmEcfPadrao::Documento(TDocumentoEcf d) {
  if (!OnRegistraDocumentos) return;
  try {
    OnRegistraDocumentos(d);
  } catch (const std::exception&) {
    // A document record never stops the printer's work.
  }
}

void TdmEcfPadrao::RegistraPagamento(const TEcfPagamento& p) {
  TDocumentoEcf d;
  d.CCF = p.CCF;
  d.GNF = p.GNF;
  d.COO = p.COO;
  d.CRZ = p.CRZ;
  d.Data = p.Data;
  d.Hora = p.Hora;
  if (p.CDC > 0) {
    d.Tipo = QStringLiteral("CC");
    d.CDC = p.CDC;
  } else {
    d.Tipo = QStringLiteral("MP");
    d.Nota = -1;
    d.FormaPagamento = p.Descricao;
    d.ValorPago = p.Valor;
  }
  Documento(d);
}

void TdmEcfPadrao::RegistraVenda() {
  try {
    TDocumentoEcf d;
    d.Tipo = QStringLiteral("RV");
    d.CCF = Driver().ContadorCupomFiscal().trimmed().toInt();
    d.COO = Driver().NumeroCupom().trimmed().toInt();
    d.CRZ = Driver().NumeroReducoes() + 1;
    d.Nota = -1;
    const QDateTime agora = Driver().DataHoraImpressora();
    d.Data = agora.date();
    d.Hora = HoraInteira(agora.time());
    Documento(d);
  } catch (const std::exception&) {
  }
}

void TdmEcfPadrao::RegistraRelatorioGerencial() {
  try {
    TDocumentoEcf d;
    d.Tipo = QStringLiteral("RG");
    d.GRG = Driver().ContadorRelatoriosGerenciais().trimmed().toInt();
    d.GNF = Driver().NumeroOperacoesNaoFiscais().trimmed().toInt();
    d.COO = Driver().NumeroCupom().trimmed().toInt();
    d.CRZ = Driver().NumeroReducoes() + 1;
    const QDateTime agora = Driver().DataHoraImpressora();
    d.Data = agora.date();
    d.Hora = HoraInteira(agora.time());
    Documento(d);
  } catch (const std::exception&) {
  }
}

void TdmEcfPadrao::RegistraCancelamento() {
  try {
    TDocumentoEcf d;
    d.Tipo = QStringLiteral("NC");
    d.COO = Driver().NumeroCupom().trimmed().toInt();
    d.CRZ = Driver().NumeroReducoes() + 1;
    const QDateTime agora = Driver().DataHoraImpressora();
    d.Data = agora.date();
    d.Hora = HoraInteira(agora.time());
    Documento(d);
  } catch (const std::exception&) {
  }
}

// ---- wrapped operations ---------------------------------------------------------------------------

void TdmEcfPadrao::VendeItem(TEcfItem& item) {
  if (Interrompido) {
    try {
      Driver().VendeItem(item);
    } catch (const std::exception&) {
    }
    return;
  }
  ComRetentativa([&] { Driver().VendeItem(item); });
}

void TdmEcfPadrao::CancelaCupom() {
  if (Interrompido) {
    try {
      Driver().CancelaCupom();
    } catch (const std::exception&) {
    }
    return;
  }
  AteConseguir([&] {
    Driver().CancelaCupom();
    return true;
  });
}

void TdmEcfPadrao::IniciaFechamentoCupom(bool desconto, bool porValor, num::Decimal valor) {
  ComRetentativa([&] { Driver().IniciaFechamentoCupom(desconto ? 1 : 0, porValor ? 1 : 0, valor); });
}

void TdmEcfPadrao::EfetuaPagamentos(TEcfPagamentos& pagamentos) {
  if (Interrompido) return;
  ComRetentativa([&] { Driver().EfetuaPagamentos(pagamentos); }, false);
}

void TdmEcfPadrao::TerminaFechamentoCupom(const QStringList& textos) {
  if (Interrompido) return;
  if (ComRetentativa([&] { Driver().TerminaFechamentoCupom(textos); })) RegistraVenda();
}

void TdmEcfPadrao::CupomAdicional() {
  if (!ImprimeCupomAdicional) return;
  ComRetentativa([&] { Driver().CupomAdicional(); });
}

void TdmEcfPadrao::FechaCupomResumido(const QString& forma, const QString& texto) {
  if (Interrompido) return;
  ComRetentativa([&] { Driver().FechaCupomResumido(forma, texto); });
}

void TdmEcfPadrao::ValidaFormasPagamentoTEF(TEcfPagamentos& pagamentos) {
  for (int i = 0; i < pagamentos.Quantidade(); ++i) Driver().ValidaFormaPagamentoTEF(pagamentos.Pagamento(i).Descricao);
}

void TdmEcfPadrao::checarCupomAbertoRestaurante() {
  if (CupomAberto()) CancelaCupom();
}

QString TdmEcfPadrao::NumeroCupom() {
  Interrompido = false;
  const QString numero = LeNumeroCupom();
  if (Interrompido) throw EComunicationErrorEcf(QStringLiteral("A impressora fiscal não está respondendo."));
  return numero;
}

QString TdmEcfPadrao::LeNumeroCupom() {
  QString numero = coo_;
  if (Interrompido) {
    try {
      numero = Driver().NumeroCupom();
    } catch (const std::exception&) {
    }
    return numero;
  }
  ComRetentativa([&] {
    numero = QString(6, QLatin1Char(' '));
    numero = Driver().NumeroCupom();
  });
  coo_ = numero;
  return numero;
}

QString TdmEcfPadrao::ContadorCupomFiscal() {
  QString numero;
  if (Interrompido) {
    try {
      numero = Driver().ContadorCupomFiscal();
    } catch (const std::exception&) {
    }
    return numero;
  }
  ComRetentativa([&] {
    numero = QString(6, QLatin1Char(' '));
    numero = Driver().ContadorCupomFiscal();
  });
  return numero;
}

num::Decimal TdmEcfPadrao::SubTotal() {
  num::Decimal valor;
  if (Interrompido) {
    try {
      valor = Driver().SubTotal();
    } catch (const std::exception&) {
    }
    return valor;
  }
  if (!ComRetentativa([&] { valor = Driver().SubTotal(); })) return {};
  return valor;
}

bool TdmEcfPadrao::CupomAberto() {
  if (!Interrompido) return Driver().CupomAberto();
  try {
    return Driver().CupomAberto();
  } catch (const std::exception&) {
    return false;
  }
}

bool TdmEcfPadrao::imprimeLeituraX() {
  const bool ok = AteConseguir([&] { return Driver().LeituraX(); });
  LimpaTeclado();
  return ok;
}

bool TdmEcfPadrao::FechaRelatorioGerencial() {
  return AteConseguir([&] { return Driver().FechaRelatorioGerencial(); });
}

bool TdmEcfPadrao::AbreRelatorioGerencial(const QString& nome) {
  try {
    Driver().FechaRelatorioGerencial();
  } catch (const std::exception&) {
  }
  return AteConseguir([&] { return Driver().AbreRelatorioGerencial(IntToStrZero(Driver().IndiceRelatorioGerencial(nome), 2)); });
}

bool TdmEcfPadrao::ImprimeRelatorioGerencial(QStringList linhas) {
  if (!Driver().RelatorioGerencial(linhas)) return false;
  if (!FechaRelatorioGerencial()) return false;
  RegistraRelatorioGerencial();
  return true;
}

bool TdmEcfPadrao::ImprimeRelatorioGerencialCorte(QStringList linhas) {
  CompletaLinhas(linhas);
  for (;;) {
    try {
      for (int via = 1; via <= ViasComprovante; ++via) {
        EntradaBloqueadaAqui bloqueio;
        Mensagem(MensagemAguarde());
        QStringList copia = linhas;
        Driver().RelatorioGerencial(copia);
        if (via < ViasComprovante) {
          try {
            Driver().AcionaGuilhotina();
          } catch (const std::exception&) {
          }
        }
      }
      return true;
    } catch (const EComunicationErrorEcf&) {
      Fecha();
      if (!PerguntaRetentativa()) {
        Interrompido = true;
        return false;
      }
      Mensagem(MensagemAguarde());
      if (!FechaRelatorioGerencial()) return false;
    }
  }
}

void TdmEcfPadrao::RecebimentoNaoFiscal(TEcfPagamentos& pagamentos) {
  for (int i = 0; i < pagamentos.Quantidade(); ++i)
    if (!ComRetentativa([&] { Driver().RecebimentoNaoFiscal(pagamentos.Pagamento(i)); })) return;
}

void TdmEcfPadrao::checarCupomAberto() {
  if (OnCancelarCupomAbertoBD) OnCancelarCupomAbertoBD();
}

void TdmEcfPadrao::AguardaCupomFechado() {
  AteConseguir([&] {
    checarCupomAberto();
    return !Driver().FlagFiscal(0);
  });
}

void TdmEcfPadrao::FinalizaPendencias() {
  try {
    checarCupomAberto();
  } catch (const std::exception&) {
  }
  if (ecf_) {
    try {
      ecf_->FechaRelatorioGerencial();
    } catch (const std::exception&) {
    }
  }
  if (TipoTEF == 2 && Cartao) {
    // The card-client library settles what it left pending itself (its
    // transaction files are its record of them).
    try {
      PreparaCartao();
      Cartao->RecuperaPendente();
    } catch (const std::exception&) {
    }
  } else if (TipoTEF != 0 && Cartao) {
    try {
      DesfazCartao();
    } catch (const std::exception&) {
    }
    ApagaComprovantes();
    ApagaTransacoesDesfeitas();
  }
  LiberaEntrada();
}

QDateTime TdmEcfPadrao::VerificaDataHoraImpressora(const QDateTime& computador) {
  if (Driver().Emulador) return {};
  const QDateTime impressora = Driver().DataHoraImpressora();
  if (impressora.date() == computador.date()) {
    const qint64 diferenca = std::llabs(impressora.time().secsTo(computador.time()));
    if (diferenca > 59 * 60)
      throw Exception(QStringLiteral("Há uma diferença entre a hora do micro e a hora da impressora.\r\n\r\n"
                                     "Não é permitido emitir cupom com diferença superior a 60 minutos.\r\n"
                                     "Hora do micro........: %1\r\nHora da impressora.: %2")
                          .arg(computador.time().toString(QStringLiteral("HH:mm:ss")),
                               impressora.time().toString(QStringLiteral("HH:mm:ss"))));
    return impressora;
  }
  throw Exception(QStringLiteral("Há uma diferença entre a data do micro e a data da impressora.\r\n\r\n"
                                 "Não é permitido emitir cupom com diferença de data.\r\n"
                                 "Data do micro........: %1\r\nData da impressora.: %2")
                      .arg(computador.date().toString(QStringLiteral("dd/MM/yy")),
                           impressora.date().toString(QStringLiteral("dd/MM/yy"))));
}

void TdmEcfPadrao::EmiteLMFMensal(const QDate& hoje) {
  // The reading made in a month reads the month before: from the month of
  // the last reading date up to last month, every month is read, the
  // oldest first, and the date moves on after each.
  const QDate ultima = DataUltimaLMF.date();
  if (!ultima.isValid()) return;
  const QDate atual(hoje.year(), hoje.month(), 1);
  for (QDate mes(ultima.year(), ultima.month(), 1); mes < atual; mes = mes.addMonths(1)) {
    const QDate fim(mes.year(), mes.month(), mes.daysInMonth());
    if (!ComRetentativa([&] { Driver().ImprimeMemoriaFiscalPorData(QStringLiteral("c"), mes, fim); })) return;
    DataUltimaLMF = mes.addMonths(1) == atual ? QDateTime(hoje, QTime::currentTime())
                                              : QDateTime(mes.addMonths(1), QTime(0, 0));
    if (OnDataUltimaLMFChange) OnDataUltimaLMFChange(DataUltimaLMF);
  }
}

// ---- card receipts -----------------------------------------------------------------------------

std::vector<TEcfPagamento*> TdmEcfPadrao::FiltraPagamentos(TEcfPagamentos& pagamentos, std::initializer_list<int> tipos) {
  std::vector<TEcfPagamento*> grupo;
  for (int i = 0; i < pagamentos.Quantidade(); ++i) {
    TEcfPagamento& p = pagamentos.Pagamento(i);
    for (int t : tipos)
      if (p.TipoTEF == t) {
        grupo.push_back(&p);
        break;
      }
  }
  return grupo;
}

QString TdmEcfPadrao::ArquivoComprovante(int sequencia) const {
  return PastaTEF + QStringLiteral("COMPROVANTE.") + IntToStrZero(sequencia, 3);
}

bool TdmEcfPadrao::TemComprovante(const TEcfPagamento& p) const {
  return QFileInfo::exists(ArquivoComprovante(p.Sequencia));
}

QStringList TdmEcfPadrao::CarregaComprovante(int sequencia) const {
  return os::ReadTextLines(ArquivoComprovante(sequencia));
}

void TdmEcfPadrao::ApagaComprovantes() {
  if (PastaTEF.isEmpty()) return;
  QDir pasta(PastaTEF);
  for (const QString& nome : pasta.entryList({QStringLiteral("COMPROVANTE.*")}, QDir::Files)) pasta.remove(nome);
}

void TdmEcfPadrao::ApagaTransacoesDesfeitas() {
  // The file exchange: the records of confirmed sales the card manager did
  // not cancel stay, so that the next clearing cancels them again; the
  // undone ones go.
  if (TipoTEF != 1) {
    ApagaTransacoes();
    return;
  }
  if (PastaTEF.isEmpty()) return;
  QDir pasta(PastaTEF);
  for (const QString& nome : pasta.entryList({QStringLiteral("TRANSACAO_TEMP.*")}, QDir::Files)) pasta.remove(nome);
}

void TdmEcfPadrao::ApagaTransacoes() {
  if (PastaTEF.isEmpty()) return;
  QDir pasta(PastaTEF);
  for (const QString& nome : pasta.entryList({QStringLiteral("TRANSACAO*.*")}, QDir::Files)) pasta.remove(nome);
}

void TdmEcfPadrao::CompletaLinhas(QStringList& linhas) const {
  int brancas = 0;
  for (auto i = linhas.size() - 1; i >= 0 && linhas.at(i) == QLatin1String(" "); --i) ++brancas;
  for (; brancas < LinhasMinimas; ++brancas) linhas << QStringLiteral(" ");
}

QString TdmEcfPadrao::MensagemAguarde() const {
  return TextoOperador + (TextoOperador.isEmpty() ? QString() : QStringLiteral("\r\n")) +
         QStringLiteral("Aguarde a impressão do(s) Comprovante(s).");
}

bool TdmEcfPadrao::ImprimeComprovantesVinculados(const std::vector<TEcfPagamento*>& grupo) {
  for (TEcfPagamento* p : grupo) {
    if (!TemComprovante(*p)) continue;
    if (coo_.trimmed().isEmpty()) {
      LeNumeroCupom();
      if (Interrompido) return false;
    }
    p->COO = 0;
    bool ok = false;
    try {
      ok = Driver().AbreComprovanteVinculado(*p, coo_.trimmed());
      if (ok && OnRegistraDocumentos) {
        try {
          p->COO = Driver().NumeroCupom().trimmed().toInt();
          p->GNF = Driver().NumeroOperacoesNaoFiscais().trimmed().toInt();
          p->CDC = Driver().ContadorComprovantesCredito().trimmed().toInt();
          const QDateTime agora = Driver().DataHoraImpressora();
          p->Data = agora.date();
          p->Hora = HoraInteira(agora.time());
        } catch (const std::exception&) {
        }
      }
      if (ok) {
        QStringList linhas = CarregaComprovante(p->Sequencia);
        CompletaLinhas(linhas);
        for (int via = 1; ok && via <= ViasComprovante; ++via) {
          QStringList copia = linhas;
          ok = Driver().UsaComprovanteVinculado(copia);
          if (ok && via < ViasComprovante) {
            try {
              Driver().AcionaGuilhotina();
            } catch (const std::exception&) {
            }
          }
        }
        if (ok) ok = Driver().FechaComprovanteVinculado();
      }
    } catch (const EComunicationErrorEcf&) {
      ok = false;
    }
    if (ok && p->COO > 0) RegistraPagamento(*p);
    if (!ok) return false;
  }
  return true;
}

bool TdmEcfPadrao::ImprimeComprovantesGerencial() {
  QList<QStringList> comprovantes;
  QDir pasta(PastaTEF);
  for (const QString& nome : pasta.entryList({QStringLiteral("COMPROVANTE.*")}, QDir::Files, QDir::Name))
    comprovantes << os::ReadTextLines(pasta.filePath(nome));
  return ImprimeComprovantesGerencial(comprovantes);
}

bool TdmEcfPadrao::ImprimeComprovantesGerencial(const QList<QStringList>& comprovantes) {
  Interrompido = false;
  Mensagem(MensagemAguarde());
  try {
    FechaRelatorioGerencial();
  } catch (const std::exception&) {
  }
  if (Interrompido) return false;
  for (const QStringList& linhas : comprovantes) {
    if (!ImprimeRelatorioGerencialCorte(linhas)) return false;
    if (Interrompido) return false;
  }
  if (!FechaRelatorioGerencial()) return false;
  RegistraRelatorioGerencial();
  return true;
}

void TdmEcfPadrao::PreparaCartao() {
  Cartao->ValidaSupervisor = OnValidarSenha;
  Cartao->LeNumeroCupom = [this] { return NumeroCupom(); };
}

void TdmEcfPadrao::DesfazCartao() {
  Cartao->ImprimeComprovanteCancelamento = [this](const QStringList& linhas) { return ImprimeComprovanteCancelamento(linhas); };
  Cartao->Desfaz();
}

// A cancellation's receipt goes out as a management report once the
// printer has no coupon open.
bool TdmEcfPadrao::ImprimeComprovanteCancelamento(const QStringList& linhas) {
  if (!ecf_) return false;
  Interrompido = false;
  AguardaCupomFechado();
  if (Interrompido) return false;
  try {
    return ImprimeComprovantesGerencial({linhas}) && !Interrompido;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- closing a coupon -------------------------------------------------------------------------

void TdmEcfPadrao::fecharCupom(bool naoFiscal, TEcfPagamentos& pagamentos, bool desconto, bool porValor,
                               num::Decimal valor, QStringList textos, const QDateTime& dataHora,
                               const QString& operador) {
  Interrompido = false;
  coo_.clear();
  auto limpeza = [&] {
    if (Cartao) Cartao->LimpaDesconto();
    try {
      if (OnTestaSeCaixaFechado) OnTestaSeCaixaFechado();
    } catch (...) {
      Fecha();
      LiberaEntrada();
      throw;
    }
    FinalizaPendencias();
    Fecha();
    LimpaTeclado();
    LiberaEntrada();
  };
  if (OnTestaSeCaixaFechado) OnTestaSeCaixaFechado();
  const std::vector<TEcfPagamento*> cartoes = FiltraPagamentos(pagamentos, {1, 2, 3, 4, 5});
  bool transacoes = false;
  try {
    // Card transactions first, each until it is done or given up.
    if ((TipoTEF == 1 || TipoTEF == 2) && Cartao && (TefFinanceiro || !naoFiscal)) {
      for (TEcfPagamento* p : cartoes) Driver().ValidaFormaPagamentoTEF(p->Descricao);
      PreparaCartao();
      Cartao->Operador = operador;
      Cartao->DataHoraVenda = dataHora;
      Cartao->InicioCupom(static_cast<int>(cartoes.size()));
      for (TEcfPagamento* p : cartoes) {
        for (;;) {
          Interrompido = false;
          const num::Decimal antes = p->Valor;
          if (Cartao->Transacao(*p, textos)) {
            transacoes = true;
            if (OnRedeTefChanged) OnRedeTefChanged(*p, p->TipoTitulo, p->SubTipoVenda, Cartao->NumeroTransacao());
            if (antes < p->Valor && OnLancarTroco) OnLancarTroco(*p);
            break;
          }
          if (naoFiscal || !OnErroTef) throw EAbort();
          bool acao = false;
          int mr = 0;
          OnErroTef(*p, acao, mr);
          if (mr == 2) {
            DesfazCartao();
            throw EAbort();
          }
          if (acao) break;
        }
      }
      // Only payments still made by card are split into the card's
      // instalments: one the operator paid otherwise keeps its title.
      for (TEcfPagamento* p : cartoes)
        if (OnAjustarParcela && p->TipoTEF >= 1 && p->TipoTEF <= 5) OnAjustarParcela(*p);
    }
    try {
      Driver().AcionaGaveta();
    } catch (const std::exception&) {
    }
    Interrompido = false;
    // A discount the card network granted is the coupon's discount.
    if (Cartao && Cartao->Desconto() > num::Decimal()) {
      desconto = true;
      porValor = true;
      valor = Cartao->Desconto();
    }
    if (naoFiscal) {
      RecebimentoNaoFiscal(pagamentos);
    } else {
      IniciaFechamentoCupom(desconto, porValor, valor);
      if (!Interrompido && !desconto && OnGravaAcrescimoGT) OnGravaAcrescimoGT(valor);
      // The plain group first, then cheques and cards (the card-client
      // library: cheques, cards, then the plain group).
      const std::vector<std::vector<TEcfPagamento*>> grupos =
          TipoTEF == 2 ? std::vector<std::vector<TEcfPagamento*>>{FiltraPagamentos(pagamentos, {2, 4}),
                                                                  FiltraPagamentos(pagamentos, {1, 3, 5}),
                                                                  FiltraPagamentos(pagamentos, {0, 6})}
                       : std::vector<std::vector<TEcfPagamento*>>{FiltraPagamentos(pagamentos, {0, 6}),
                                                                  FiltraPagamentos(pagamentos, {2, 4}),
                                                                  FiltraPagamentos(pagamentos, {1, 3, 5})};
      for (const auto& grupo : grupos) {
        if (grupo.empty()) continue;
        TEcfPagamentos lista;
        // The driver takes a list it owns: the group's payments go over as
        // copies and come back with the counters it stored.
        for (TEcfPagamento* p : grupo) lista.Adiciona(std::make_unique<TEcfPagamento>(*p));
        EfetuaPagamentos(lista);
        for (size_t i = 0; i < grupo.size(); ++i) *grupo[i] = lista.Pagamento(static_cast<int>(i));
      }
      TerminaFechamentoCupom(textos);
      if (OnTestaSeCaixaFechado) OnTestaSeCaixaFechado();
      if (OnConfirmarCupom) OnConfirmarCupom();
      if (!Interrompido && Driver().Marca() != 5) CupomAdicional();
    }
    BloqueiaEntrada();
    if (Interrompido) {
      if (transacoes && Cartao) DesfazCartao();
      ApagaComprovantes();
      ApagaTransacoesDesfeitas();
      throw EAbort();
    }
    bool comprovantes = false;
    for (TEcfPagamento* p : cartoes) comprovantes = comprovantes || TemComprovante(*p);
    if (comprovantes) {
      if (Cartao) Cartao->InicioComprovantes();
      Mensagem(MensagemAguarde());
      bool ok = ImprimeComprovantesVinculados(FiltraPagamentos(pagamentos, {2, 4}));
      if (ok && !Interrompido) ok = ImprimeComprovantesVinculados(FiltraPagamentos(pagamentos, {1, 3, 5}));
      if (Interrompido) {
        if (Cartao) DesfazCartao();
        ApagaTransacoesDesfeitas();
        throw EAbort();
      }
      if (!ok && !ImprimeComprovantesGerencial()) {
        if (Cartao) DesfazCartao();
        ApagaTransacoesDesfeitas();
        throw EAbort();
      }
      if (Cartao) Cartao->Confirma();
      ApagaComprovantes();
      ApagaTransacoes();
    } else if (transacoes && Cartao) {
      Cartao->Confirma();
    }
    if (!Interrompido && !naoFiscal && Driver().Marca() == 5) CupomAdicional();
  } catch (const EAbort&) {
    limpeza();
    throw;
  } catch (const Exception& e) {
    if (e.Message() != QLatin1String("Operação abortada")) ui::Ui().ShowError(e.Message());
    if (transacoes && Cartao) DesfazCartao();
    limpeza();
    throw EAbort();
  }
  limpeza();
}
