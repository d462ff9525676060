document.getElementById('action-btn').addEventListener('click', () => {
  alert('안녕하세요! 타벨룬드 에디터에서 멋진 앱을 완성해보세요.');
});
