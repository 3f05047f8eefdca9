#!/usr/bin/python3
"""Makes the recogniser's model release folders for tests and benchmarks.

Each network is a TorchScript module whose forward takes and returns Dict[str, Tensor] keyed by
feature name, saved as "<Name>.mlmodelc/coremldata.bin" with its feature description inside the
archive (extra file "features.json"). Run with Debian's python3-torch (/usr/bin/python3); nothing
is downloaded.

Default: the tiny deterministic set (real feature names, ranks and interface widths; no learned
weights) and a tiny vocabulary, written to tests/data/models/. The tiny networks behave by design
so that tests can predict their text: a steady tone whose frequency falls in one of 16 bands is
read as that band's token once (see tiny_tones.json); silence is blank.

The tiny Japanese set (folder "parakeet-0.6b-ja-coreml": Preprocessor, Encoder, CtcDecoder and
"vocab.json") reads the same band tones through a CTC head: a tone in band b is frame after frame
the token b, which best-path decoding collapses into one; silence is blank (see tiny_tones_ja.json).

--large 110m|600m: random-weight networks of the real size for benchmarks, written outside the
repository (default ~/.cache/corvella-models/large-<size>/); never commit them.

Every set is also written in lower-precision forms with the same weights, feature and file names:
"int8" (linear layers dynamically quantized to int8), "bf16" (bfloat16 linear weights) and "bf16w8"
(bf16, but the encoder's weights held as int8). The tiny ones go to tests/data/models/<form>/
parakeet-ultra-coreml (networks only), the large ones to large-<size>-<form>/ (--form: only those).
"""

import argparse
import copy
import json
import math
import os
import sys
import time
from typing import Dict, List

import torch
import torch.nn as nn
import torch.nn.functional as F
from torch import Tensor

RELEASE_FOLDER = "parakeet-ultra-coreml"
VOCABULARY_FILE = "parakeet_vocab.json"
DESCRIPTION_FILE = "features.json"

SAMPLE_RATE = 16000
N_FFT = 512
WIN_LENGTH = 400
HOP_LENGTH = 160
N_MELS = 128
ENCODER_HIDDEN = 1024
DECODER_HIDDEN = 640
VOCABULARY_SIZE = 8192  # ids 0 … 8191; the blank is 8192
BLANK_ID = VOCABULARY_SIZE
TOP_K = 64
DURATION_BINS = 5

# Tiny vocabulary: the band words, sentence punctuation at the ids the recogniser treats as
# punctuation, and filler pieces elsewhere.
BAND_WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
              "india", "juliett", "kilo", "lima", "mike", "november", "oscar"]
PUNCTUATION = {7883: ".", 7956: "?", 8020: "!"}
BAND_COUNT = 16
BAND_TOKENS = list(range(1, len(BAND_WORDS) + 1)) + [7883]  # band 15 reads as "."
SPEECH_FLOOR = 0.0  # log mel power above which a frame holds a tone
# About 150 words a minute at 1.2 subword tokens a word.
SPEECH_TOKENS_PER_SECOND = 3.0


def feature(name: str, type_: str, shape: List[int]) -> dict:
    return {"name": name, "type": type_, "shape": shape}


DESCRIPTIONS = {
    "Preprocessor": {
        "inputs": [feature("audio_signal", "float32", [1, -1]), feature("audio_length", "int32", [1])],
        "outputs": [feature("mel", "float32", [1, N_MELS, -1]), feature("mel_length", "int32", [1])],
    },
    "Encoder": {
        "inputs": [feature("mel", "float32", [1, N_MELS, -1]), feature("mel_length", "int32", [1])],
        "outputs": [feature("encoder", "float32", [1, ENCODER_HIDDEN, -1]),
                    feature("encoder_length", "int32", [1])],
    },
    "Decoder": {
        "inputs": [feature("targets", "int32", [1, 1]), feature("target_length", "int32", [1]),
                   feature("h_in", "float32", [2, 1, DECODER_HIDDEN]),
                   feature("c_in", "float32", [2, 1, DECODER_HIDDEN])],
        "outputs": [feature("decoder", "float32", [1, DECODER_HIDDEN, 1]),
                    feature("h_out", "float32", [2, 1, DECODER_HIDDEN]),
                    feature("c_out", "float32", [2, 1, DECODER_HIDDEN])],
    },
    "JointDecisionv3": {
        "inputs": [feature("encoder_step", "float32", [1, ENCODER_HIDDEN, 1]),
                   feature("decoder_step", "float32", [1, DECODER_HIDDEN, 1])],
        "outputs": [feature("token_id", "int32", [1, 1, 1]), feature("token_prob", "float32", [1, 1, 1]),
                    feature("duration", "int32", [1, 1, 1]), feature("top_k_ids", "int32", [1, 1, 1, TOP_K]),
                    feature("top_k_logits", "float32", [1, 1, 1, TOP_K])],
    },
}


def mel_filterbank() -> Tensor:
    """Triangular filters (peak 1) on the HTK mel scale from 0 to 8 kHz: [N_MELS, N_FFT // 2 + 1]."""
    def to_mel(f):
        return 2595.0 * math.log10(1.0 + f / 700.0)

    def to_hz(m):
        return 700.0 * (10.0 ** (m / 2595.0) - 1.0)

    top = to_mel(SAMPLE_RATE / 2)
    edges = [to_hz(top * i / (N_MELS + 1)) for i in range(N_MELS + 2)]
    bins = torch.arange(N_FFT // 2 + 1, dtype=torch.float64) * SAMPLE_RATE / N_FFT
    bank = torch.zeros(N_MELS, N_FFT // 2 + 1, dtype=torch.float64)
    for m in range(N_MELS):
        lo, mid, hi = edges[m], edges[m + 1], edges[m + 2]
        rising = (bins - lo) / (mid - lo)
        falling = (hi - bins) / (hi - mid)
        bank[m] = torch.clamp(torch.minimum(rising, falling), min=0.0)
        if bank[m].sum() == 0:  # narrower than one FFT bin: take the nearest bin
            bank[m, int(round(mid * N_FFT / SAMPLE_RATE))] = 1.0
    return bank.float()


def mel_centres() -> List[float]:
    def to_mel(f):
        return 2595.0 * math.log10(1.0 + f / 700.0)

    top = to_mel(SAMPLE_RATE / 2)
    return [700.0 * (10.0 ** (top * (m + 1) / (N_MELS + 1) / 2595.0) - 1.0) for m in range(N_MELS)]


def subsampled_length(length: Tensor) -> Tensor:
    """Frames after three stride-2 steps: ceil(ceil(ceil(L / 2) / 2) / 2)."""
    for _ in range(3):
        length = torch.div(length + 1, 2, rounding_mode="floor")
    return length


class Net(nn.Module):
    """Carries the shared sizes as module constants (TorchScript does not read Python globals)."""

    __constants__ = ["n_fft", "hop_length", "win_length", "encoder_hidden", "n_mels", "decoder_hidden", "vocabulary_size", "blank_id", "speech_floor", "top_k", "band_count", "duration_bins"]

    def __init__(self):
        super().__init__()
        self.n_fft = N_FFT
        self.hop_length = HOP_LENGTH
        self.win_length = WIN_LENGTH
        self.encoder_hidden = ENCODER_HIDDEN
        self.n_mels = N_MELS
        self.decoder_hidden = DECODER_HIDDEN
        self.vocabulary_size = VOCABULARY_SIZE
        self.blank_id = BLANK_ID
        self.speech_floor = SPEECH_FLOOR
        self.top_k = TOP_K
        self.band_count = BAND_COUNT
        self.duration_bins = DURATION_BINS


class Preprocessor(Net):
    """Samples to log-mel features (25 ms window, 10 ms hop, 128 mels); the real-size one
    normalises each feature over the valid frames like the real preprocessor."""

    def __init__(self, normalize: bool):
        super().__init__()
        self.normalize = normalize
        self.register_buffer("window", torch.hann_window(WIN_LENGTH, periodic=False))
        self.register_buffer("filterbank", mel_filterbank())

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        audio = features["audio_signal"]
        length = features["audio_length"].to(torch.int64)
        count = audio.size(1)
        valid = torch.arange(count).unsqueeze(0) < length.unsqueeze(1)
        audio = torch.where(valid, audio, torch.zeros_like(audio))
        spectrum = torch.stft(audio, self.n_fft, hop_length=self.hop_length, win_length=self.win_length, window=self.window,
                              center=True, pad_mode="constant", return_complex=True)
        power = spectrum.real * spectrum.real + spectrum.imag * spectrum.imag
        mel = torch.log(torch.matmul(self.filterbank, power) + 1e-6)
        frames = mel.size(2)
        mel_length = torch.clamp(torch.div(length, self.hop_length, rounding_mode="floor") + 1, max=frames)
        mask = (torch.arange(frames).unsqueeze(0) < mel_length.unsqueeze(1)).unsqueeze(1)
        if self.normalize:
            maskf = mask.to(mel.dtype)
            n = torch.clamp(maskf.sum(dim=2, keepdim=True), min=2.0)
            mean = (mel * maskf).sum(dim=2, keepdim=True) / n
            var = (((mel - mean) * maskf) ** 2).sum(dim=2, keepdim=True) / (n - 1)
            mel = (mel - mean) / (torch.sqrt(var) + 1e-5)
            mel = torch.where(mask, mel, torch.zeros_like(mel))
        else:
            mel = torch.where(mask, mel, torch.full_like(mel, math.log(1e-6)))
        return {"mel": mel, "mel_length": mel_length.to(torch.int32)}


def identity_linear(size: int) -> nn.Linear:
    """A linear layer that passes its input through: the tiny networks' one thing for the
    lower-precision forms to convert."""
    layer = nn.Linear(size, size)
    with torch.no_grad():
        layer.weight.copy_(torch.eye(size))
        layer.bias.zero_()
    return layer


class TinyEncoder(Net):
    """Eightfold time reduction (three stride-2 averages) and each mel band spread over eight of
    the 1,024 hidden values."""

    def __init__(self):
        super().__init__()
        self.mix = identity_linear(N_MELS)

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        mel = features["mel"]
        length = features["mel_length"].to(torch.int64)
        x = mel
        for _ in range(3):
            x = F.avg_pool1d(x, kernel_size=2, stride=2, ceil_mode=True)
        x = self.mix(x.transpose(1, 2)).transpose(1, 2)
        encoder = torch.repeat_interleave(x, self.encoder_hidden // self.n_mels, dim=1)
        encoder_length = torch.clamp(subsampled_length(length), max=encoder.size(2))
        return {"encoder": encoder.contiguous(), "encoder_length": encoder_length.to(torch.int32)}


class TinyDecoder(Net):
    """Prediction network stand-in: value 0 of the projection is the fed token / 8192 (so the
    joint can tell the last token); the state drifts deterministically with every token."""

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        token = features["targets"].to(torch.float32).reshape(1, 1, 1)
        h_in = features["h_in"]
        c_in = features["c_in"]
        phase = torch.arange(1, self.decoder_hidden + 1, dtype=torch.float32).reshape(1, 1, self.decoder_hidden)
        embedding = torch.sin(token * phase * 0.001)
        h_out = 0.5 * h_in + 0.5 * torch.tanh(embedding + c_in)
        c_out = 0.5 * c_in + 0.5 * embedding
        projection = torch.tanh(h_out[1]).reshape(1, self.decoder_hidden, 1).clone()
        projection[0, 0, 0] = token.reshape(()) / float(self.vocabulary_size)
        return {"decoder": projection, "h_out": h_out, "c_out": c_out}


class TinyJoint(Net):
    """Reads the loudest of 16 bands of the frame: above the floor it answers that band's token,
    once (the token just emitted is not repeated); otherwise blank. Blanks in silence advance two
    frames, every other answer one."""

    def __init__(self):
        super().__init__()
        self.register_buffer("band_tokens", torch.tensor(BAND_TOKENS, dtype=torch.int64))
        ramp = -5.0 - (torch.arange(VOCABULARY_SIZE + 1) % 97).to(torch.float32) * 0.01
        self.register_buffer("base_logits", ramp)
        self.mix = identity_linear(N_MELS)

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        encoder_step = features["encoder_step"].reshape(self.n_mels, self.encoder_hidden // self.n_mels).mean(dim=1)
        encoder_step = self.mix(encoder_step.reshape(1, self.n_mels)).reshape(self.n_mels)
        last = torch.round(features["decoder_step"].reshape(-1)[0] * float(self.vocabulary_size)).to(torch.int64)
        bands = encoder_step.reshape(self.band_count, self.n_mels // self.band_count).max(dim=1).values
        ranked = torch.argsort(bands, descending=True)
        loudest = bands[ranked[0]]
        first = self.band_tokens[ranked[0]]
        second = self.band_tokens[ranked[1]]
        logits = self.base_logits.clone()
        speech = bool(loudest > self.speech_floor)
        repeat = bool(first == last)
        if speech and not repeat:
            logits[first] = 8.0
            logits[second] = 6.0
            logits[self.blank_id] = 2.0
            duration = 1
        else:
            logits[self.blank_id] = 8.0
            duration = 1 if speech else 2
        probabilities = torch.softmax(logits, dim=0)
        token = torch.argmax(logits)
        top_logits, top_ids = torch.topk(logits, self.top_k)
        return {
            "token_id": token.reshape(1, 1, 1).to(torch.int32),
            "token_prob": probabilities[token].reshape(1, 1, 1),
            "duration": torch.tensor([duration], dtype=torch.int32).reshape(1, 1, 1),
            "top_k_ids": top_ids.reshape(1, 1, 1, self.top_k).to(torch.int32),
            "top_k_logits": top_logits.reshape(1, 1, 1, self.top_k),
        }


# The tiny Japanese networks.

JA_RELEASE_FOLDER = "parakeet-0.6b-ja-coreml"
JA_VOCABULARY_FILE = "vocab.json"
# Band b (1 … 15) reads as piece b; band 0 sits next to DC and reads as nothing.
JA_PIECES = ["<unk>", "\u2581こんにちは", "世界", "東京", "ありがとう", "はい", "いいえ", "日本", "猫", "犬", "山",
             "川", "空", "海", "花", "。"]
JA_BLANK_ID = len(JA_PIECES)

JA_DESCRIPTIONS = {
    "Preprocessor": {
        "inputs": [feature("audio_signal", "float32", [1, 240000]), feature("audio_length", "int32", [1])],
        "outputs": [feature("mel_features", "float32", [1, N_MELS, -1]), feature("mel_length", "int32", [1])],
    },
    "Encoder": {
        "inputs": [feature("mel_features", "float32", [1, N_MELS, -1]), feature("mel_length", "int32", [1])],
        "outputs": [feature("encoder", "float32", [1, N_MELS, -1]), feature("encoder_length", "int32", [1])],
    },
    "CtcDecoder": {
        "inputs": [feature("encoder_output", "float32", [1, N_MELS, -1])],
        "outputs": [feature("ctc_logits", "float32", [1, -1, JA_BLANK_ID + 1])],
    },
}


class JaPreprocessor(nn.Module):
    """The recogniser's tiny preprocessor under the Japanese model's feature names."""

    def __init__(self):
        super().__init__()
        self.inner = Preprocessor(normalize=False)

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        out = self.inner({"audio_signal": features["audio_signal"], "audio_length": features["audio_length"]})
        return {"mel_features": out["mel"], "mel_length": out["mel_length"]}


class JaEncoder(Net):
    """Eightfold time reduction of the mel features (three stride-2 averages); 128 hidden values."""

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        x = features["mel_features"]
        for _ in range(3):
            x = F.avg_pool1d(x, kernel_size=2, stride=2, ceil_mode=True)
        length = subsampled_length(features["mel_length"].to(torch.int64))
        return {"encoder": x.contiguous(), "encoder_length": torch.clamp(length, max=x.size(2)).to(torch.int32)}


class JaCtcDecoder(Net):
    """Per frame: the loudest of 16 bands above the floor is that band's token, otherwise blank."""

    __constants__ = Net.__constants__ + ["ja_blank_id"]

    def __init__(self):
        super().__init__()
        self.ja_blank_id = JA_BLANK_ID

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        x = features["encoder_output"][0]  # [128, T]
        frames = x.size(1)
        bands = x.reshape(self.band_count, self.n_mels // self.band_count, frames).max(dim=1).values  # [16, T]
        loudest, band = bands.max(dim=0)
        token = torch.where((loudest > self.speech_floor) & (band > 0), band,
                            torch.full_like(band, self.ja_blank_id))
        logits = torch.full((frames, self.ja_blank_id + 1), -5.0)
        logits[:, self.ja_blank_id] = 2.0
        logits.scatter_(1, token.unsqueeze(1), torch.full((frames, 1), 8.0))
        return {"ctc_logits": logits.unsqueeze(0)}


# Real-size networks with random weights, for timing only.

class ConformerLayer(nn.Module):
    """Every projection is an nn.Linear (attention and pointwise convolutions included), so that the
    lower-precision forms convert nearly all of the arithmetic."""

    __constants__ = ["heads"]

    def __init__(self, d: int, heads: int, ff: int, kernel: int = 9):
        super().__init__()
        self.heads = heads
        self.ff1 = nn.Sequential(nn.LayerNorm(d), nn.Linear(d, ff), nn.SiLU(), nn.Linear(ff, d))
        self.norm_attention = nn.LayerNorm(d)
        self.qkv = nn.Linear(d, 3 * d)
        self.attention_out = nn.Linear(d, d)
        self.norm_conv = nn.LayerNorm(d)
        self.pointwise1 = nn.Linear(d, 2 * d)
        self.depthwise = nn.Conv1d(d, d, kernel, padding=kernel // 2, groups=d)
        self.batch_norm = nn.BatchNorm1d(d)
        self.pointwise2 = nn.Linear(d, d)
        self.ff2 = nn.Sequential(nn.LayerNorm(d), nn.Linear(d, ff), nn.SiLU(), nn.Linear(ff, d))
        self.norm_out = nn.LayerNorm(d)

    def attend(self, x: Tensor, padding: Tensor) -> Tensor:
        b, t, d = x.size(0), x.size(1), x.size(2)
        q, k, v = self.qkv(x).reshape(b, t, 3, self.heads, d // self.heads).permute(2, 0, 3, 1, 4).unbind(0)
        scores = torch.matmul(q, k.transpose(-2, -1)) * (float(d // self.heads) ** -0.5)
        scores = scores.masked_fill(padding.reshape(b, 1, 1, t), float("-inf"))
        y = torch.matmul(torch.softmax(scores, dim=-1), v)
        return self.attention_out(y.transpose(1, 2).reshape(b, t, d))

    def forward(self, x: Tensor, padding: Tensor) -> Tensor:
        x = x + 0.5 * self.ff1(x)
        x = x + self.attend(self.norm_attention(x), padding)
        y = F.glu(self.pointwise1(self.norm_conv(x)), dim=2).transpose(1, 2)
        y = F.silu(self.batch_norm(self.depthwise(y)))
        x = x + self.pointwise2(y.transpose(1, 2))
        x = x + 0.5 * self.ff2(x)
        return self.norm_out(x)


class ConformerEncoder(Net):
    """FastConformer-style: eightfold depthwise-striding subsampling, then conformer layers."""

    def __init__(self, d: int, layers: int, heads: int, ff: int, channels: int = 256):
        super().__init__()
        # In-place activations: the first convolution's output is the largest tensor of a window
        # (49 MB for 15 s at 256 channels), and a second copy of it was the encoder's peak.
        self.subsampling = nn.Sequential(
            nn.Conv2d(1, channels, 3, stride=2, padding=1), nn.ReLU(inplace=True),
            nn.Conv2d(channels, channels, 3, stride=2, padding=1, groups=channels), nn.Conv2d(channels, channels, 1),
            nn.ReLU(inplace=True),
            nn.Conv2d(channels, channels, 3, stride=2, padding=1, groups=channels), nn.Conv2d(channels, channels, 1),
            nn.ReLU(inplace=True))
        self.input = nn.Linear(channels * (N_MELS // 8), d)
        self.layers = nn.ModuleList([ConformerLayer(d, heads, ff) for _ in range(layers)])
        self.output = nn.Linear(d, ENCODER_HIDDEN) if d != ENCODER_HIDDEN else nn.Identity()

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        mel = features["mel"]
        length = subsampled_length(features["mel_length"].to(torch.int64))
        x = self.subsampling(mel.transpose(1, 2).unsqueeze(1))  # [1, C, T/8, 16]
        x = x.permute(0, 2, 1, 3).flatten(2)
        x = self.input(x)
        padding = torch.arange(x.size(1)).unsqueeze(0) >= length.unsqueeze(1)
        for layer in self.layers:
            x = layer(x, padding)
        encoder = self.output(x).transpose(1, 2).contiguous()
        return {"encoder": encoder, "encoder_length": torch.clamp(length, max=encoder.size(2)).to(torch.int32)}


class LstmLayer(nn.Module):
    """One LSTM layer (gates i, f, g, o) over linear layers, so that the lower-precision forms convert it."""

    def __init__(self, d: int):
        super().__init__()
        self.input = nn.Linear(d, 4 * d)
        self.hidden = nn.Linear(d, 4 * d)

    def forward(self, x: Tensor, h: Tensor, c: Tensor):
        i, f, g, o = (self.input(x) + self.hidden(h)).chunk(4, dim=-1)
        c = torch.sigmoid(f) * c + torch.sigmoid(i) * torch.tanh(g)
        h = torch.sigmoid(o) * torch.tanh(c)
        return h, c


class LstmDecoder(Net):
    def __init__(self):
        super().__init__()
        self.embedding = nn.Embedding(VOCABULARY_SIZE + 1, DECODER_HIDDEN)
        self.layers = nn.ModuleList([LstmLayer(DECODER_HIDDEN) for _ in range(2)])

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        y = self.embedding(features["targets"].to(torch.int64)).reshape(1, self.decoder_hidden)
        h_in = features["h_in"]
        c_in = features["c_in"]
        hs: List[Tensor] = []
        cs: List[Tensor] = []
        for n, layer in enumerate(self.layers):
            y, c = layer(y, h_in[n], c_in[n])
            hs.append(y)
            cs.append(c)
        return {"decoder": y.reshape(1, self.decoder_hidden, 1), "h_out": torch.stack(hs), "c_out": torch.stack(cs)}


class DenseJoint(Net):
    """Random weights, so what it hears means nothing; but a trained joint says blank on most frames,
    and the decode loop's cost follows that rate. So a token is let through on a pseudo-random
    share of calls (`emit_rate`, set by `calibrate_emission`), decided from the inputs' values."""

    def __init__(self):
        super().__init__()
        self.encoder = nn.Linear(ENCODER_HIDDEN, DECODER_HIDDEN)
        self.decoder = nn.Linear(DECODER_HIDDEN, DECODER_HIDDEN)
        self.output = nn.Linear(DECODER_HIDDEN, VOCABULARY_SIZE + 1 + DURATION_BINS)
        self.emit_rate = 1.0

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        encoder_step = features["encoder_step"].reshape(1, self.encoder_hidden)
        decoder_step = features["decoder_step"].reshape(1, self.decoder_hidden)
        e = self.encoder(encoder_step)
        d = self.decoder(decoder_step)
        logits = self.output(torch.relu(e + d)).reshape(-1)
        tokens = logits[: self.vocabulary_size + 1]
        draw = torch.remainder((encoder_step.sum() + decoder_step.sum()) * 9973.0, 1.0)
        token = torch.where(draw < self.emit_rate, torch.argmax(tokens[: self.vocabulary_size]),
                            torch.tensor(self.blank_id))
        top_logits, top_ids = torch.topk(tokens, self.top_k)
        return {
            "token_id": token.reshape(1, 1, 1).to(torch.int32),
            "token_prob": torch.softmax(tokens, dim=0)[token].reshape(1, 1, 1),
            "duration": torch.argmax(logits[self.vocabulary_size + 1:]).reshape(1, 1, 1).to(torch.int32),
            "top_k_ids": top_ids.reshape(1, 1, 1, self.top_k).to(torch.int32),
            "top_k_logits": top_logits.reshape(1, 1, 1, self.top_k),
        }


LOWER_FORMS = ("int8", "bf16", "bf16w8")


class Bf16Linear(nn.Module):
    """A linear layer with bfloat16 weights: it computes in bfloat16 and answers in its input's type."""

    def __init__(self, linear: nn.Linear):
        super().__init__()
        self.register_buffer("weight", linear.weight.detach().to(torch.bfloat16))
        self.register_buffer("bias", linear.bias.detach().to(torch.bfloat16))

    def forward(self, x: Tensor) -> Tensor:
        return F.linear(x.to(torch.bfloat16), self.weight, self.bias).to(x.dtype)


def lower(module: nn.Module, form: str, per_step: bool = True) -> nn.Module:
    """A copy of `module` in a lower-precision form; only its linear layers change."""
    module = copy.deepcopy(module)
    if form == "int8":
        # Per output channel: one scale for a whole weight matrix loses its small rows.
        if "onednn" in torch.backends.quantized.supported_engines:
            torch.backends.quantized.engine = "onednn"
        qconfig = torch.ao.quantization.per_channel_dynamic_qconfig
        return torch.ao.quantization.quantize_dynamic(module, {nn.Linear: qconfig}, dtype=torch.qint8)

    def swap(parent: nn.Module) -> None:
        for name, child in parent.named_children():
            if type(child) is nn.Linear:
                setattr(parent, name, linear_in_form(child, form, per_step))
            else:
                swap(child)

    swap(module)
    return module


class Mix(nn.Module):
    """One linear layer that passes 128 values through: the int8 form kept unfrozen, so that its
    packed weights stay module attributes as in the large networks."""

    def __init__(self):
        super().__init__()
        self.mix = identity_linear(N_MELS)

    def forward(self, features: Dict[str, Tensor]) -> Dict[str, Tensor]:
        return {"y": self.mix(features["x"])}


MIX_DESCRIPTIONS = {"Mix": {"inputs": [feature("x", "float32", [1, N_MELS])],
                            "outputs": [feature("y", "float32", [1, N_MELS])]}}


def write_quantized_layer(out: str) -> None:
    with torch.no_grad():
        save(lower(Mix(), "int8"), "Mix", os.path.join(out, "quantized"), freeze=False, descriptions=MIX_DESCRIPTIONS)


class Int8WeightLinear(nn.Module):
    """A linear layer whose weights are held as int8, one scale per output row, and computed with in
    bfloat16: every int8 value is exact in bfloat16, and a row's scale applies to its output. Half the
    memory of bfloat16 weights at the speed of bfloat16 products, for one widening of the weights per
    call; int8 products themselves run far slower here."""

    def __init__(self, linear: nn.Linear):
        super().__init__()
        weight = linear.weight.detach().to(torch.float32)
        scale = torch.clamp(weight.abs().amax(dim=1), min=1e-12) / 127.0
        self.register_buffer("weight", torch.round(weight / scale.unsqueeze(1)).to(torch.int8))
        self.register_buffer("scale", scale)
        self.register_buffer("bias", linear.bias.detach().to(torch.float32))

    def forward(self, x: Tensor) -> Tensor:
        y = F.linear(x.to(torch.bfloat16), self.weight.to(torch.bfloat16)).to(torch.float32)
        return torch.addcmul(self.bias, y, self.scale).to(x.dtype)


def linear_in_form(linear: nn.Linear, form: str, per_step: bool) -> nn.Module:
    """"bf16w8" holds the weights of a network that runs once per window (the encoder) as int8; a
    network called at every decoding step would pay the widening per step, so it stays bf16."""
    return Int8WeightLinear(linear) if form == "bf16w8" and not per_step else Bf16Linear(linear)


def form_folder(folder: str, form: str) -> str:
    return folder if form == "float32" else folder + "-" + form


LARGE_SIZES = {
    "110m": dict(d=512, layers=17, heads=8, ff=2048),
    "600m": dict(d=1024, layers=24, heads=8, ff=4096),
}


def save(module: nn.Module, name: str, release: str, freeze: bool = True, descriptions=None) -> None:
    started = time.monotonic()
    module.eval()
    scripted = torch.jit.script(module)
    if freeze:
        scripted = torch.jit.freeze(scripted)
    frozen = time.monotonic()
    folder = os.path.join(release, name + ".mlmodelc")
    os.makedirs(folder, exist_ok=True)
    description = json.dumps((descriptions or DESCRIPTIONS)[name], separators=(",", ":"))
    path = os.path.join(folder, "coremldata.bin")
    torch.jit.save(scripted, path, _extra_files={DESCRIPTION_FILE: description})
    print(f"{path}: {os.path.getsize(path)} bytes (made in {frozen - started:.1f} s, "
          f"saved in {time.monotonic() - frozen:.1f} s)")


def write_vocabulary(release: str) -> None:
    vocabulary = {"0": "<unk>"}
    for i, word in enumerate(BAND_WORDS, start=1):
        vocabulary[str(i)] = "\u2581" + word
    for i in range(len(BAND_WORDS) + 1, VOCABULARY_SIZE):
        vocabulary[str(i)] = PUNCTUATION.get(i, "\u2581w%d" % i)
    path = os.path.join(release, VOCABULARY_FILE)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(vocabulary, f, ensure_ascii=False, separators=(",", ":"))
    print(f"{path}: {os.path.getsize(path)} bytes")


def band_frequencies() -> Dict[str, float]:
    """A tone frequency for each band: the centre of the band's middle mel filter."""
    centres = mel_centres()
    per_band = N_MELS // BAND_COUNT
    table = {}
    for band, token in enumerate(BAND_TOKENS):
        if band == 0:
            continue  # band 0 sits next to DC; no clean tone reaches it
        word = PUNCTUATION.get(token) or BAND_WORDS[token - 1]
        table[word] = round(centres[band * per_band + per_band // 2], 1)
    return table


def greedy_decode(decoder, joint, encoded: Dict[str, Tensor]) -> List[int]:
    """Plain greedy TDT decoding: the joint on each frame, the prediction network after each token."""
    frames = encoded["encoder"]
    out = decoder({"targets": torch.tensor([[BLANK_ID]], dtype=torch.int32),
                   "target_length": torch.tensor([1], dtype=torch.int32),
                   "h_in": torch.zeros(2, 1, DECODER_HIDDEN), "c_in": torch.zeros(2, 1, DECODER_HIDDEN)})
    emitted = []
    t_frame = 0
    while t_frame < int(encoded["encoder_length"][0]):
        answer = joint({"encoder_step": frames[:, :, t_frame:t_frame + 1].contiguous(),
                        "decoder_step": out["decoder"]})
        token = int(answer["token_id"].reshape(()))
        if token != BLANK_ID:
            emitted.append(token)
            out = decoder({"targets": torch.tensor([[token]], dtype=torch.int32),
                           "target_length": torch.tensor([1], dtype=torch.int32),
                           "h_in": out["h_out"], "c_in": out["c_out"]})
        t_frame += max(1, int(answer["duration"].reshape(())))
    return emitted


def bench_window() -> Tensor:
    """The benchmark's input (bench/asr makes the same): 15 s of speech-like sound, four syllables a
    second, each a voiced tone of five harmonics on its own pitch under a rising and falling envelope."""
    t = torch.arange(15 * SAMPLE_RATE, dtype=torch.float64) / SAMPLE_RATE
    syllable = torch.floor(t * 4)
    pitch = 120.0 + 40.0 * torch.remainder(syllable * 7, 5)
    envelope = torch.sin(math.pi * torch.remainder(t * 4, 1.0)) ** 2
    voice = sum(torch.sin(2 * math.pi * k * pitch * t) / k for k in range(1, 6))
    return (0.1 * envelope * voice).to(torch.float32).unsqueeze(0)


def calibrate_emission(preprocessor, encoder, decoder, joint: DenseJoint, tokens_per_second: float) -> None:
    """Sets the joint's emission rate so that the benchmark window reads as about as many tokens as
    ordinary speech has. Left at 1, random weights emit on every frame up to the chunk's token cap,
    and the decode loop would be timed at a rate no speech reaches."""
    audio = bench_window()
    encoded = encoder(preprocessor({"audio_signal": audio,
                                    "audio_length": torch.tensor([audio.size(1)], dtype=torch.int32)}))
    target = tokens_per_second * audio.size(1) / SAMPLE_RATE
    low, high = 0.0, 1.0
    for _ in range(14):
        joint.emit_rate = (low + high) / 2
        if len(greedy_decode(decoder, joint, encoded)) > target:
            high = joint.emit_rate
        else:
            low = joint.emit_rate
    joint.emit_rate = (low + high) / 2
    print(f"joint: emits on {joint.emit_rate:.3f} of calls; the benchmark window reads as "
          f"{len(greedy_decode(decoder, joint, encoded))} tokens")


def check_tiny(release: str, tones: Dict[str, float], vocabulary_release: str) -> None:
    """Greedy decode of one tone per band through the saved networks: each must read as its word."""
    models = {name: torch.jit.load(os.path.join(release, name + ".mlmodelc", "coremldata.bin"))
              for name in DESCRIPTIONS}
    for word, frequency in tones.items():
        t = torch.arange(SAMPLE_RATE, dtype=torch.float32) / SAMPLE_RATE
        audio = torch.zeros(1, 2 * SAMPLE_RATE)
        audio[0, 8000:8000 + SAMPLE_RATE] = 0.3 * torch.sin(2 * math.pi * frequency * t)
        pre = models["Preprocessor"]({"audio_signal": audio, "audio_length": torch.tensor([audio.size(1)],
                                                                                       dtype=torch.int32)})
        enc = models["Encoder"](pre)
        emitted = greedy_decode(models["Decoder"], models["JointDecisionv3"], enc)
        expected = [int(k) for k, v in json.load(open(os.path.join(vocabulary_release, VOCABULARY_FILE))).items()
                    if v in (word, "\u2581" + word)]
        if emitted != expected:
            sys.exit(f"{release}: a {frequency} Hz tone read as {emitted}, expected {expected} ({word})")
    print(f"{release}: every band tone reads as its word")


def write_japanese(out: str, tones: Dict[str, float]) -> None:
    """The tiny Japanese release, its vocabulary and a tone for each piece, checked end to end."""
    release = os.path.join(out, JA_RELEASE_FOLDER)
    with torch.no_grad():
        save(JaPreprocessor(), "Preprocessor", release, descriptions=JA_DESCRIPTIONS)
        save(JaEncoder(), "Encoder", release, descriptions=JA_DESCRIPTIONS)
        save(JaCtcDecoder(), "CtcDecoder", release, descriptions=JA_DESCRIPTIONS)
    path = os.path.join(release, JA_VOCABULARY_FILE)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(JA_PIECES, f, ensure_ascii=False, separators=(",", ":"))
    print(f"{path}: {os.path.getsize(path)} bytes")
    # The Parakeet table names bands 1 … 15 in order; piece b is band b.
    ja_tones = {JA_PIECES[band]: frequency for band, frequency in enumerate(tones.values(), start=1)}
    models = {name: torch.jit.load(os.path.join(release, name + ".mlmodelc", "coremldata.bin"))
              for name in JA_DESCRIPTIONS}
    for piece, frequency in ja_tones.items():
        t = torch.arange(SAMPLE_RATE, dtype=torch.float32) / SAMPLE_RATE
        audio = torch.zeros(1, 240000)
        audio[0, 8000:8000 + SAMPLE_RATE] = 0.3 * torch.sin(2 * math.pi * frequency * t)
        pre = models["Preprocessor"]({"audio_signal": audio,
                                      "audio_length": torch.tensor([2 * SAMPLE_RATE], dtype=torch.int32)})
        enc = models["Encoder"](pre)
        logits = models["CtcDecoder"]({"encoder_output": enc["encoder"]})["ctc_logits"][0]
        best = logits[: int(enc["encoder_length"][0])].argmax(dim=1).tolist()
        emitted = [c for i, c in enumerate(best) if c != JA_BLANK_ID and (i == 0 or best[i - 1] != c)]
        if emitted != [JA_PIECES.index(piece)]:
            sys.exit(f"tiny ja models: a {frequency} Hz tone read as {emitted}, expected {piece}")
    print("tiny ja models: every band tone reads as its piece")
    with open(os.path.join(out, "tiny_tones_ja.json"), "w", encoding="utf-8") as f:
        json.dump(ja_tones, f, indent=2, ensure_ascii=False)
        f.write("\n")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--large", choices=sorted(LARGE_SIZES), help="random-weight networks of the real size")
    parser.add_argument("--out", help="folder that receives the release folder")
    parser.add_argument("--form", action="append", choices=("float32",) + LOWER_FORMS,
                        help="with --large: write only this form (repeatable; default every form)")
    args = parser.parse_args()
    # TorchScript writes module constants in set order, and the script's path into each archive's
    # debug records: a fixed hash seed and the path relative to the repository make the archives
    # byte-for-byte reproducible wherever the repository is checked out.
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    relative = os.path.join("scripts", "make_models.py")
    if os.environ.get("PYTHONHASHSEED") != "0" or sys.argv[0] != relative or os.getcwd() != root:
        again = [sys.executable, relative]
        if args.large:
            again += ["--large", args.large]
        if args.out:
            again += ["--out", os.path.abspath(args.out)]
        for form in args.form or []:
            again += ["--form", form]
        os.chdir(root)
        os.execve(sys.executable, again, dict(os.environ, PYTHONHASHSEED="0"))
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    if args.large:
        out = args.out or os.path.join(os.path.expanduser("~"), ".cache", "corvella-models", "large-" + args.large)
        if os.path.commonpath([os.path.abspath(out), repo]) == repo:
            sys.exit("large models are never written inside the repository")
        torch.manual_seed(0)
        size = LARGE_SIZES[args.large]
        encoder = ConformerEncoder(**size)
        print("encoder parameters: %.1f M" % (sum(p.numel() for p in encoder.parameters()) / 1e6))
        # Not frozen: freezing turns every weight into a graph constant, and loading a graph with
        # hundreds of large constants takes minutes (118 s of CPU for the 110 M encoder).
        with torch.no_grad():
            preprocessor, decoder, joint = Preprocessor(normalize=True), LstmDecoder(), DenseJoint()
            for module in (preprocessor, encoder, decoder, joint):
                module.eval()
            calibrate_emission(preprocessor, encoder, decoder, joint, SPEECH_TOKENS_PER_SECOND)
            for form in args.form or ("float32",) + LOWER_FORMS:
                release = os.path.join(form_folder(out, form), RELEASE_FOLDER)
                for name, module in (("Preprocessor", preprocessor), ("Encoder", encoder), ("Decoder", decoder),
                                     ("JointDecisionv3", joint)):
                    save(module if form == "float32" else lower(module, form, per_step=name != "Encoder"), name,
                         release, freeze=False)
                write_vocabulary(release)
        return

    out = args.out or os.path.join(repo, "tests", "data", "models")
    release = os.path.join(out, RELEASE_FOLDER)
    with torch.no_grad():
        save(Preprocessor(normalize=False), "Preprocessor", release)
        save(TinyEncoder(), "Encoder", release)
        save(TinyDecoder(), "Decoder", release)
        save(TinyJoint(), "JointDecisionv3", release)
    write_vocabulary(release)
    # A network archive without its feature description, which the runtime must refuse.
    broken = os.path.join(out, "broken", "NoDescription.mlmodelc")
    os.makedirs(broken, exist_ok=True)
    torch.jit.save(torch.jit.freeze(torch.jit.script(TinyEncoder().eval())), os.path.join(broken, "coremldata.bin"))
    write_quantized_layer(out)
    tones = band_frequencies()
    check_tiny(release, tones, release)
    for form in LOWER_FORMS:
        form_release = os.path.join(out, form, RELEASE_FOLDER)
        with torch.no_grad():
            save(lower(Preprocessor(normalize=False), form), "Preprocessor", form_release)
            save(lower(TinyEncoder(), form, per_step=False), "Encoder", form_release)
            save(lower(TinyDecoder(), form), "Decoder", form_release)
            save(lower(TinyJoint(), form), "JointDecisionv3", form_release)
        check_tiny(form_release, tones, release)
    with open(os.path.join(out, "tiny_tones.json"), "w") as f:
        json.dump(tones, f, indent=2)
        f.write("\n")
    write_japanese(out, tones)


if __name__ == "__main__":
    main()
